/*
 * Converts between argument lists and two command-line syntaxes: Windows-style quoting and the
 * Exec key of a desktop entry. It also escapes string values and reads and writes the [Desktop
 * Entry] group. WriteDesktopEntry escapes each value with EscapeDesktopString and ReadDesktopEntry
 * undoes it with UnescapeDesktopString, so DesktopEntry::keys hold raw values. An Exec value is
 * built with BuildExec before that escaping and is read back with ParseExec after unescaping.
 * SplitCommandLine and JoinCommandLine form the matching pair for Windows command lines.
 */
#include "platform/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Text.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      // A write cut short by a signal wrote nothing, so it is retried instead of failing the whole
      // file.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A folder that cannot be opened is skipped without reporting an error.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine, bool firstIsProgram) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = commandLine.size();
  // The program path follows no backslash rules: a quoted one runs to the next quote, an unquoted
  // one to the first blank, and every backslash in it is kept.
  if (firstIsProgram) {
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i < n) {
      std::string program;
      if (commandLine[i] == '"') {
        ++i;
        while (i < n && commandLine[i] != '"') program.push_back(commandLine[i++]);
        // An unclosed quote makes the rest of the line the program.
        if (i < n) ++i;  // closing quote
      } else {
        while (i < n && !IsBlank(commandLine[i])) program.push_back(commandLine[i++]);
      }
      args.push_back(program);
    }
  }
  for (;;) {
    while (i < n && IsBlank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes, and quotes may open and close anywhere inside
    // one argument, so a"b c"d gives ab cd.
    while (i < n && (quoted || !IsBlank(commandLine[i]))) {
      if (commandLine[i] == '\\') {
        size_t slashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        // Example: three backslashes and a quote give 3/2 = 1 backslash, and because 3 is odd, a
        // literal quote; two backslashes give one, and the quote then toggles quoting on the next
        // round.
        if (i < n && commandLine[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // even: the quote is handled by the next round
        } else {
          arg.append(slashes, '\\');
        }
      } else if (commandLine[i] == '"') {
        // Outside quotes, a pair of quotes opens and closes quoting and adds nothing.
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          arg.push_back('"');  // "" inside quotes is a literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(commandLine[i++]);
      }
    }
    // Pushed even when empty, so a bare "" on the line yields an empty argument.
    args.push_back(arg);
  }
  return args;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (k) out.push_back(' ');
    // An empty argument is quoted so that it survives as "" instead of vanishing between blanks.
    const bool needsQuotes = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
    if (!needsQuotes) {
      out += a;
      continue;
    }
    out.push_back('"');
    // The program is quoted without escaping, to match the firstIsProgram reading, which keeps
    // backslashes and stops at the next quote.
    if (k == 0) {
      out += a;  // program paths hold no quotes worth keeping
    } else {
      size_t slashes = 0;
      for (char c : a) {
        if (c == '\\') {
          ++slashes;
          continue;
        }
        // Before a quote, n backslashes become 2n+1, which SplitCommandLine reads back as n and a
        // literal quote; before any other character they stay single.
        if (c == '"') {
          out.append(slashes * 2 + 1, '\\');
        } else {
          out.append(slashes, '\\');
        }
        slashes = 0;
        out.push_back(c);
      }
      // Trailing backslashes are doubled because the closing quote follows them: an argument
      // ending in one backslash gets two, which split back into one backslash and the end of the
      // quoting.
      out.append(slashes * 2, '\\');
    }
    out.push_back('"');
  }
  return out;
}

std::string QuoteExecArgument(const std::string& arg) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string body;
  // body is the quoted form, in which the four characters that keep a meaning inside double quotes
  // get a backslash; '%' is doubled in both forms, and ParseExec turns %% back into %.
  for (char c : arg) {
    if (c == '%') {
      body += "%%";
    } else if (c == '"' || c == '`' || c == '$' || c == '\\') {
      body.push_back('\\');
      body.push_back(c);
    } else {
      body.push_back(c);
    }
  }
  // Examples: 50% gives 50%% unquoted; a b gives "a b"; $x gives "\$x".
  const bool needsQuotes = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  if (!needsQuotes) {
    std::string plain;
    for (char c : arg) {
      if (c == '%') plain += "%%";
      else plain.push_back(c);
    }
    return plain;
  }
  return "\"" + body + "\"";
}

std::string BuildExec(const std::vector<std::string>& args) {
  std::string out;
  for (size_t k = 0; k < args.size(); ++k) {
    for (char c : args[k]) {
      // Any byte below 0x20 or DEL, tab and newline included, makes the whole result empty; an
      // empty args list also gives an empty string.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    }
    if (k) out.push_back(' ');
    out += QuoteExecArgument(args[k]);
  }
  return out;
}

bool ParseExec(const std::string& exec, std::vector<std::string>* args) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = exec.size();
  for (;;) {
    while (i < n && exec[i] == ' ') ++i;
    if (i >= n) break;
    std::string arg;
    if (exec[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        const char c = exec[i];
        if (c == '"') {
          closed = true;
          ++i;
          break;
        }
        // Inside quotes a backslash takes the next byte as it is; a backslash as the last byte is
        // kept, and the missing closing quote then fails the parse.
        if (c == '\\' && i + 1 < n) {
          arg.push_back(exec[i + 1]);
          i += 2;
        } else if (c == '%' && i + 1 < n && exec[i + 1] == '%') {
          arg.push_back('%');
          i += 2;
        } else {
          arg.push_back(c);
          ++i;
        }
      }
      // Broken quoting rejects the whole value and leaves `args` untouched: either an unclosed
      // quote, or a closing quote followed directly by more text, as in "a"b.
      if (!closed) return false;
      if (i < n && exec[i] != ' ') return false;
    } else {
      // Unquoted text keeps its backslashes; only %% is reduced.
      while (i < n && exec[i] != ' ') {
        if (exec[i] == '%' && i + 1 < n && exec[i + 1] == '%') {
          arg.push_back('%');
          i += 2;
        } else {
          arg.push_back(exec[i++]);
        }
      }
    }
    out.push_back(arg);
  }
  // `args` may be null when the caller only checks that `exec` parses.
  if (args) *args = std::move(out);
  return true;
}

std::string EscapeDesktopString(const std::string& value) {
  std::string out;
  for (size_t k = 0; k < value.size(); ++k) {
    const char c = value[k];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a leading space is escaped, because ReadDesktopEntry skips spaces after '='; " a" is
      // written as \sa.
      case ' ':
        if (k == 0) out += "\\s";
        else out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string UnescapeDesktopString(const std::string& value) {
  std::string out;
  for (size_t k = 0; k < value.size(); ++k) {
    // A lone backslash at the end is kept as it is.
    if (value[k] != '\\' || k + 1 >= value.size()) {
      out.push_back(value[k]);
      continue;
    }
    const char e = value[++k];
    switch (e) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      // Unknown escapes keep their backslash, so they pass through unchanged.
      default:
        out.push_back('\\');
        out.push_back(e);
    }
  }
  return out;
}

// A key that is already present is replaced in place, so it keeps its first position in the
// written order.
void DesktopEntry::Set(const std::string& key, const std::string& value) {
  for (auto& kv : keys) {
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  }
  keys.emplace_back(key, value);
}

// An absent key and an empty value both give an empty string; Has tells them apart.
std::string DesktopEntry::Get(const std::string& key) const {
  for (const auto& kv : keys) {
    if (kv.first == key) return kv.second;
  }
  return {};
}

bool DesktopEntry::Has(const std::string& key) const {
  for (const auto& kv : keys) {
    if (kv.first == key) return true;
  }
  return false;
}

bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry, bool executable) {
  std::string text = "[Desktop Entry]\n";
  for (const auto& kv : entry.keys) {
    text += kv.first + "=" + EscapeDesktopString(kv.second) + "\n";
  }
  // The temporary file sits beside the target so that the rename stays within one folder; it is
  // created 0600 and gets its final mode only after its data is flushed.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0 &&
                       ::fchmod(fd, executable ? 0755 : 0644) == 0;
  const bool closed = ::close(fd) == 0;
  // On any failure the temporary file is removed and the old entry, if any, stays in place.
  if (!written || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The new name (and a folder made for it) lasts through a power cut only
  // once the folders holding them are synced.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A path with no folder part is synced as the current folder.
  SyncFolder(folder.empty() ? "." : folder.string());
  if (folder.has_parent_path()) SyncFolder(folder.parent_path().string());
  return true;
}

bool ReadDesktopEntry(const std::string& path, DesktopEntry* entry) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  DesktopEntry out;
  bool inGroup = false;
  bool sawGroup = false;
  std::string line;
  while (std::getline(in, line)) {
    // Files with CRLF line ends are accepted.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Only keys under [Desktop Entry] count: another group header ends the group, and a repeated
      // [Desktop Entry] header resumes it.
      inGroup = (line == "[Desktop Entry]");
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Spaces (not tabs) around '=' are dropped, so "Name = x" gives the key Name and the value x.
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t vs = eq + 1;
    while (vs < line.size() && line[vs] == ' ') ++vs;
    // The first occurrence of a key wins; later duplicates are ignored.
    if (!out.Has(key)) out.keys.emplace_back(key, UnescapeDesktopString(line.substr(vs)));
  }
  // A file without the group fails even though it was read, and `entry` is then left untouched.
  if (!sawGroup) return false;
  if (entry) *entry = std::move(out);
  return true;
}

std::string SanitizeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back((c == '/' || u < 0x20 || u == 0x7F) ? '_' : c);
  }
  if (out.empty()) return "_";
  // A leading '.' gets a '_' in front so that the name is not hidden and cannot be "." or "..":
  // ".." becomes "_..".
  if (out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

}  // namespace platform
