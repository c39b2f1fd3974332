// auro-reg: the machine's key/value store from the command line.
//   auro-reg list                  every value: KEY<TAB>NAME<TAB>VALUE
//   auro-reg get KEY NAME          prints the value; exit 1 when missing
//   auro-reg set KEY NAME DATA     stores a string value
//   auro-reg delete KEY NAME       deletes a value; exit 1 when missing
// AURO_MACHINE_ROOT moves the store (and the autostart folder) under a folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/MachinePaths.h"
#include "platform/RegistryStore.h"

namespace {

constexpr const char* kUsage =
    "usage: auro-reg list\n"
    "       auro-reg get KEY NAME\n"
    "       auro-reg set KEY NAME DATA\n"
    "       auro-reg delete KEY NAME\n";

constexpr const char* kHelp =
    "\n"
    "Looks at and changes the machine's key/value store, where Auro records the\n"
    "installed game (path, version) and its own place. AURO_MACHINE_ROOT moves the\n"
    "store under a folder of its own.\n"
    "\n"
    "  list      every value as KEY<TAB>NAME<TAB>VALUE\n"
    "  get       prints one value\n"
    "  set       stores one string value\n"
    "  delete    deletes one value\n"
    "  -h, --help, --version\n"
    "\n"
    "exit codes: 0 done; 1 no such value, or the store cannot be written;\n"
    "2 wrong command line\n";

int Usage(const std::string& problem = "") {
  if (!problem.empty()) std::fprintf(stderr, "auro-reg: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  std::fputs("Try 'auro-reg --help'.\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("auro-reg %s\n", AURO_VERSION);
    return 0;
  }
  if (!command.empty() && command[0] == '-') return Usage("unknown option '" + command + "'");
  platform::RegistryStore store;
  if (command == "list" && argc == 2) {
    for (const platform::RegistryValue& v : store.List()) {
      std::printf("%s\t%s\t%s\n", v.key.c_str(), v.name.c_str(), v.value.c_str());
    }
    return 0;
  }
  if (command == "get" && argc == 4) {
    std::string value;
    if (!store.GetString(argv[2], argv[3], &value)) {
      std::fprintf(stderr, "auro-reg: no value \"%s\" under \"%s\"\n", argv[3], argv[2]);
      return 1;
    }
    std::printf("%s\n", value.c_str());
    return 0;
  }
  if (command == "set" && argc == 5) {
    if (!store.SetString(argv[2], argv[3], argv[4])) {
      std::fprintf(stderr, "auro-reg: cannot store \"%s\" under \"%s\" in %s\n", argv[3], argv[2],
                   store.DatabasePath().c_str());
      return 1;
    }
    return 0;
  }
  if (command == "delete" && argc == 4) {
    if (!store.DeleteValue(argv[2], argv[3])) {
      std::fprintf(stderr, "auro-reg: no value \"%s\" under \"%s\"\n", argv[3], argv[2]);
      return 1;
    }
    return 0;
  }
  return Usage("unknown command or wrong number of arguments: '" + command + "'");
}
