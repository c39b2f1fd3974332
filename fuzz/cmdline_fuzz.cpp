// The command line: one text as the system hands it over, and the same bytes
// split at NUL into arguments the shell has already split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/CmdLineArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CCmdLineArgs line;
  line.Parse(text);
  (void)line.AutoDownload();
  fuzzsupport::Require(line.XmlUrl().find('"') == std::string::npos, "XmlUrl holds no quote");
  (void)line.TestMode();
  for (const auto& [key, value] : line.Values()) fuzzsupport::Require(line.HasKey(key), "every stored key is found");

  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  CCmdLineArgs split;
  split.ParseArgs(args);
  (void)split.AutoDownload();
  (void)split.XmlUrl();
  return 0;
}
