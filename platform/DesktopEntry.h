// Freedesktop desktop entries (".desktop" files): the launchers on the
// desktop and in the menu, and the entries started at log-on.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// Splits a command line written the Windows way into arguments: blanks
// separate, double quotes group, 2n backslashes before a quote give n and
// toggle quoting, 2n+1 give n and a literal quote. With `firstIsProgram` the
// first argument ends at its closing quote or first blank and keeps its
// backslashes as they are (program paths).
std::vector<std::string> SplitCommandLine(const std::string& commandLine, bool firstIsProgram);

// Joins arguments into a command line that SplitCommandLine(…, true) gives
// back: arguments with blanks, tabs or quotes are quoted.
std::string JoinCommandLine(const std::vector<std::string>& args);

// One argument quoted for the Exec key (before the string escaping of the
// file): reserved characters make it quoted, '"', '`', '$' and '\' inside the
// quotes get a backslash, and '%' is doubled.
std::string QuoteExecArgument(const std::string& arg);

// The Exec value for `args` (each quoted as above, joined by blanks). Empty
// when an argument holds a control character (no such Exec can be written).
std::string BuildExec(const std::vector<std::string>& args);

// Splits an Exec value back into arguments (the inverse of BuildExec);
// false when the quoting is broken.
bool ParseExec(const std::string& exec, std::vector<std::string>* args);

// Escaping of string values inside the file ("\\", "\n", "\t", "\r", "\s").
std::string EscapeDesktopString(const std::string& value);
std::string UnescapeDesktopString(const std::string& value);

// The keys of the [Desktop Entry] group, in the order they are written.
struct DesktopEntry {
  std::vector<std::pair<std::string, std::string>> keys;  // raw (unescaped) values

  void Set(const std::string& key, const std::string& value);
  // Empty when the key is absent.
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const;
};

// Writes the entry to `path` through a temporary file renamed into place, so
// that no half-written entry is ever seen; `executable` sets the mode 0755
// (0644 otherwise). False on any failure (nothing left behind).
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry, bool executable);

// Reads the [Desktop Entry] group of `path`; false when the file cannot be
// read or has no such group.
bool ReadDesktopEntry(const std::string& path, DesktopEntry* entry);

// A text made fit to be one file name: '/', control characters and NUL
// become '_', a leading '.' gets a '_' in front; empty input gives "_".
std::string SanitizeFileName(const std::string& name);

}  // namespace platform
