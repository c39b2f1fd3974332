// auro-cli: the whole road without a window. Start-up as the program does it,
// then the game list, the download, the installation and the launch in a
// terminal, with the operate button pressed for the player.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CmdLineArgs.h"
#include "app/OptionCheck.h"
#include "app/Startup.h"
#include "engine/facade/StartupWiring.h"
#include "platform/Language.h"
#include "tools/auro-cli/ConsoleApp.h"
#include "tools/auro-cli/GameCare.h"

namespace {

// Exit code for a wrong command line, shown as 2 in kUsage.
constexpr int kExitUsage = 2;

// Printed to standard output for -h, --help or /h. The codes 4, 9, 10 and 11 listed here must stay
// in step with the constants in GameCare.h.
constexpr const char* kUsage =
    "usage: auro-cli [-XmlUrl:ADDRESS] [-AutoDownload:1] [-Dir:FOLDER] [-test]\n"
    "                [-Retries:N] [-RetryPause:SECONDS] [-q]\n"
    "       auro-cli -Verify | -Repair | -List [-Game:ID]\n"
    "       auro-cli -Uninstall [-Yes] [-RemovePackage] [-Game:ID]\n"
    "\n"
    "Fetches the game list, downloads the game, installs, registers and starts it,\n"
    "pressing the operate button for the player. Keys start with '-' or '/', a\n"
    "value follows ':' (quotes allowed), letter case does not matter.\n"
    "\n"
    "options:\n"
    "  -XmlUrl:ADDRESS     fetch the game list from ADDRESS instead of the default\n"
    "  -AutoDownload:1     resume an unfinished download at once (as at log-on)\n"
    "  -Dir:FOLDER         download into FOLDER (the browse button of the window);\n"
    "                      use it when the default folder has too little space\n"
    "  -test               read the game list GameListTest.xml beside the program\n"
    "                      instead of fetching it\n"
    "  -Retries:N          presses of 'continue' after a failed download (default 5)\n"
    "  -RetryPause:SECONDS pause before the first retry, doubled each time (default 2)\n"
    "  -q, --quiet         no live line, only the result\n"
    "\n"
    "an installed game (the install keeps a manifest of every file beside it):\n"
    "  -Verify             check every installed file (size, CRC-32) and name the\n"
    "                      missing or damaged ones\n"
    "  -Repair             restore exactly those files from the package in the\n"
    "                      download folder; download it again when it is gone\n"
    "  -Uninstall          remove what the install wrote (files, folders it made,\n"
    "                      registry values, launchers) and nothing else; asks y/N\n"
    "  -Yes                do not ask (needed when not on a terminal)\n"
    "  -RemovePackage      -Uninstall removes the downloaded package too\n"
    "  -List               the installed games: id, name, version, place, size\n"
    "  -Game:ID            act on game ID instead of this edition's game\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n"
    "\n"
    "exit codes:\n"
    "  0    the game was started\n"
    "  1    start-up failed (database, a damaged store file kept, or download engine)\n"
    "  2    wrong command line\n"
    "  3    the game list could not be fetched or read\n"
    "  4    the download failed (after the retries)\n"
    "  5    the installation failed\n"
    "  6    a step stayed refused (for example no space in the download folder)\n"
    "  7    nothing could be started\n"
    "  8    another auro-cli runs; it was asked to come forward\n"
    "  9    -Verify: files missing or damaged; -Repair: files still faulty;\n"
    "       -Uninstall: something could not be removed (it is named)\n"
    "  10   the game is not installed (no manifest on record) or its manifest\n"
    "       cannot be read\n"
    "  11   -Uninstall was not confirmed; nothing was removed\n"
    "       (-Repair: 4 when the package could not be downloaded again)\n"
    "  130  Ctrl-C: progress stored, the next run resumes\n"
    "\n"
    "Texts are Chinese, or English when the locale is English (LANG=en_US.UTF-8).\n"
    "AURO_STATS=0 switches the usage statistics off (see README).\n";

// The only keys CommandLineProblem allows; a new option needs its key added here as well as its
// own handling.
const std::vector<std::string> kKnownKeys = {"XmlUrl", "AutoDownload", "Dir",    "test",     "Retries",
                                             "RetryPause", "q",         "h",      "Verify",   "Repair",
                                             "Uninstall", "List",      "Yes",    "RemovePackage", "Game"};

// The command for an installed game, or a usage problem when more than one
// is given.
bool GameCareFrom(const CCmdLineArgs& args, GameCareOptions& care, std::string& problem) {
  // The four command keys. The loop rejects a second one, so "-Verify -List" fails instead of one
  // of them silently winning.
  const std::pair<const char*, GameCareCommand> commands[] = {{"Verify", GameCareCommand::kVerify},
                                                              {"Repair", GameCareCommand::kRepair},
                                                              {"Uninstall", GameCareCommand::kUninstall},
                                                              {"List", GameCareCommand::kList}};
  for (const auto& [key, command] : commands) {
    if (!args.HasKey(key)) continue;
    if (care.command != GameCareCommand::kNone) {
      problem = "-Verify, -Repair, -Uninstall and -List go one at a time";
      return false;
    }
    care.command = command;
  }
  care.yes = args.HasKey("Yes");
  care.removePackage = args.HasKey("RemovePackage");
  // -Game takes 1 to 9 decimal digits, so std::stoi cannot overflow an int, since the largest
  // value, 999999999, fits. "-Game:0" is accepted and means the edition's game, the same as
  // leaving -Game out.
  if (args.HasKey("Game")) {
    const std::string v = args.GetValue("Game");
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) {
      problem = "-Game: needs a game id";
      return false;
    }
    care.gameId = std::stoi(v);
  }
  // Modifiers without a command are rejected, for example "-Yes" alone or "-Game:5" with none of
  // -Verify, -Repair, -Uninstall or -List.
  if (care.command == GameCareCommand::kNone && (care.yes || care.removePackage || care.gameId != 0)) {
    problem = "-Yes, -RemovePackage and -Game go with -Verify, -Repair, -Uninstall or -List";
    return false;
  }
  // -Yes and -RemovePackage only change an uninstall, so they are errors beside -Verify, -Repair
  // or -List.
  if ((care.yes || care.removePackage) && care.command != GameCareCommand::kUninstall) {
    problem = "-Yes and -RemovePackage go with -Uninstall";
    return false;
  }
  return true;
}

// Startup's messages go to standard error as "[title] text", which keeps standard output for
// results.
class ConsoleMessageBox : public app::IMessageBox {
 public:
  void Show(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  }
};

// A question on the terminal, answered with a line on standard input:
// "y" or "yes" (any case) is yes; anything else, or no input, is no.
bool AskYesNo(const std::string& question) {
  // The prompt goes to standard error and is flushed by hand because it ends without a newline.
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  // fgets keeps at most 63 characters plus the terminator; the rest of a longer line stays unread
  // on stdin.
  char line[64];
  // End of input, as when stdin is closed, counts as no; the newline ends the prompt's line on the
  // terminal.
  if (!std::fgets(line, sizeof line, stdin)) {
    std::fputc('\n', stderr);
    return false;
  }
  std::string answer(line);
  // Trailing newline, carriage return and spaces are stripped, so "yes\r\n" and "y  " both count.
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r' || answer.back() == ' ')) {
    answer.pop_back();
  }
  // Lower-casing makes "Y", "YES" and "Yes" match too.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

// Gives value the fallback and returns true when key is absent. When key is present, its value
// must be a whole non-negative decimal int: "5" gives 5, while "5s", "-1", an empty value or too
// large a number fail. std::stoi throws on no digits or out of range, and that is caught as
// failure.
bool NumberOr(const CCmdLineArgs& args, const char* key, int fallback, int& value) {
  const std::string v = args.GetValue(key);
  value = fallback;
  if (!args.HasKey(key)) return true;
  try {
    size_t used = 0;
    value = std::stoi(v, &used);
    // used must cover the whole text, so trailing characters fail; on that failure value may
    // already hold the parsed leading number, but every caller stops with a usage error.
    return used == v.size() && value >= 0;
  } catch (...) {
    return false;
  }
}

// Every command-line error goes through here: the problem and a hint go to standard error, and the
// exit code is 2.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "auro-cli: %s\nTry 'auro-cli --help'.\n", problem.c_str());
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitLanguage();
  const std::vector<std::string> args(argv, argv + argc);
  // given drops the program path, which args keeps for RunStartup.
  const std::vector<std::string> given(args.begin() + 1, args.end());
  bool quiet = false;
  // Help and version are handled before any other check, so they work even beside bad options.
  // "--quiet" is the only other word accepted with two dashes; any other such word fails at once.
  for (const std::string& a : given) {
    if (a == "--help" || a == "-h" || a == "/h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("auro-cli %s\n", AURO_VERSION);
      return 0;
    }
    if (a == "--quiet") {
      quiet = true;
    } else if (a.rfind("--", 0) == 0) {
      return UsageError("unknown option '" + a + "'");
    }
  }
  if (const std::string problem = CommandLineProblem(given, kKnownKeys); !problem.empty()) {
    return UsageError(problem);
  }
  CCmdLineArgs extra;
  extra.ParseArgs(given);
  GameCareOptions care;
  // Care options are parsed for an ordinary run too, so a misplaced -Yes, -RemovePackage or -Game
  // is reported.
  if (std::string problem; !GameCareFrom(extra, care, problem)) return UsageError(problem);
  // Either --quiet or -q sets quiet, both for the care command here and for the console run below.
  care.quiet = quiet || extra.HasKey("q");
  ConsoleOptions options;
  int retries = 0, pause = 0;
  // Retries default to ConsoleOptions' own maxRetries and the pause to 2 seconds; -RetryPause:3
  // becomes firstPauseMs 3000.
  if (!NumberOr(extra, "Retries", options.player.maxRetries, retries)) return UsageError("-Retries: needs a number");
  if (!NumberOr(extra, "RetryPause", 2, pause)) return UsageError("-RetryPause: needs a number of seconds");
  options.player.maxRetries = retries;
  options.player.firstPauseMs = static_cast<uint64_t>(pause) * 1000u;
  options.quiet = quiet || extra.HasKey("q");
  options.folder = extra.GetValue("Dir");
  // An empty -Dir value fails. Otherwise the path is made absolute and normalised, and only its
  // parent must already exist.
  if (extra.HasKey("Dir")) {
    if (options.folder.empty()) return UsageError("-Dir: needs a folder");
    // The folder itself may be made; folders above it the user did not ask for.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(options.folder, ec).lexically_normal();
    // A trailing separator leaves an empty filename, so the parent is one level further up: both
    // "/data/games" and "/data/games/" give "/data".
    const std::filesystem::path parent = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
    // An error from absolute short-circuits before is_directory runs, and a missing parent is
    // reported before any startup work begins.
    if (ec || !std::filesystem::is_directory(parent, ec)) {
      return UsageError("-Dir: the folder " + parent.string() + " does not exist");
    }
    options.folder = folder.string();
  }

  InstallConsoleSignalHandlers();
  ConsoleMessageBox messageBox;
  app::StartupHooks hooks;
  AddCoreStartupHooks(hooks);
  // Runs in place of the window after startup: a care command goes to RunGameCare, and otherwise
  // the console flow of list, download, install and launch runs.
  hooks.runMainWindow = [&](const app::StartupValues& values, platform::SingleInstance& instance) {
    if (care.command != GameCareCommand::kNone) return RunGameCare(care);
    return RunConsoleWindow(values, instance, options);
  };
  hooks.messageBox = &messageBox;
  // Startup's yes/no questions are answered on the terminal through AskYesNo.
  hooks.askYesNo = AskYesNo;
  const app::StartupResult result = app::RunStartup(args, hooks);
  // Only this case gets an explanatory line; the exit code itself is passed through unchanged.
  if (result.exitCode == app::kExitAlreadyRunning) {
    std::fprintf(stderr, "auro-cli: another instance is running; it was asked to come forward.\n");
  }
  return result.exitCode;
}
