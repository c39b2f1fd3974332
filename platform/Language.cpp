#include "platform/Language.h"

#include <libintl.h>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <cstdlib>

#include "platform/MachinePaths.h"

namespace platform {
namespace {

constexpr const char* kDomain = "auro";
std::atomic<bool> g_english{false};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string RequestedLanguage() {
  // LANGUAGE counts only beside a real locale, as in gettext itself.
  std::string locale = Env("LC_ALL");
  if (locale.empty()) locale = Env("LC_MESSAGES");
  if (locale.empty()) locale = Env("LANG");
  if (locale == "C" || locale == "POSIX") locale.clear();
  const std::string language = Env("LANGUAGE");
  if (!language.empty() && !locale.empty()) return language.substr(0, language.find(':'));
  return locale;
}

bool InitLanguage(const std::string& localeDir) {
  if (RequestedLanguage().rfind("en", 0) != 0) return false;
  std::string dir = localeDir;
  if (dir.empty()) dir = ExecutableDir() + "../share/locale";
  if (!FileExists(dir + "/en/LC_MESSAGES/auro.mo")) return false;
  // Only the messages category: numbers in log lines and texts keep their
  // form whatever the locale.
  const char* set = std::setlocale(LC_MESSAGES, "");
  if (!set || std::string(set) == "C" || std::string(set) == "POSIX") {
    // The locale itself is not installed on this machine: the catalogue is
    // still chosen by name.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    ::setenv("LANGUAGE", "en", 1);
  }
  ::bindtextdomain(kDomain, dir.c_str());
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  g_english.store(true);
  return true;
}

const char* Tr(const char* chinese) {
  if (!g_english.load()) return chinese;
  return ::dgettext(kDomain, chinese);
}

bool EnglishInUse() { return g_english.load(); }

}  // namespace platform
