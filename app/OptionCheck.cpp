/*
 * Checks each argument on its own against the known keys and returns the first problem found: a
 * word that starts with neither '-' nor '/', a key not in the list (with the closest known word as
 * a hint), or a lone announcer that yields no key.
 */
#include "app/OptionCheck.h"

#include "app/CmdLineArgs.h"
#include "platform/Suggest.h"
#include "platform/Text.h"

std::string CommandLineProblem(const std::vector<std::string>& args, const std::vector<std::string>& knownKeys) {
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0) continue;
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return "unexpected argument '" + arg + "' (options start with '-')";
    CCmdLineArgs one;
    one.ParseArgs({arg});
    for (const auto& [key, value] : one.Values()) {
      bool known = false;
      for (const std::string& k : knownKeys) known = known || platform::EqualsNoCase(k, key);
      if (known) continue;
      std::string problem = "unknown option '" + arg + "'";
      const std::string hint = platform::ClosestWord(key, knownKeys);
      if (!hint.empty()) problem += "; did you mean '-" + hint + "'?";
      return problem;
    }
    // For example, the argument "-" parses to no key at all and is refused here.
    if (one.Values().empty()) return "unexpected argument '" + arg + "'";
  }
  return std::string();
}
