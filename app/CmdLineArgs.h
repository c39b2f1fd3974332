// The program's command line: keys announced by "-" or "/", an optional value
// after ":", double quotes around values with blanks. Keys compare without
// letter case; a later key replaces the value of an earlier one.
#pragma once

#include <map>
#include <string>
#include <vector>

class CCmdLineArgs {
 public:
  // Parses one command line text (blanks separate the arguments).
  void Parse(const std::string& commandLine);

  // Parses arguments the shell has already split: each element is one
  // argument, so a value may hold blanks without quotes.
  void ParseArgs(const std::vector<std::string>& args);

  // The stored value, or empty when the key is absent.
  std::string GetValue(const std::string& key) const;
  bool HasKey(const std::string& key) const;

  // AutoDownload as a number (leading decimal digits; 0 when absent or none).
  int AutoDownload() const;
  // XmlUrl with every double quote removed.
  std::string XmlUrl() const;
  // Whether the key "test" is present.
  bool TestMode() const;

  const std::map<std::string, std::string>& Values() const { return values_; }

 private:
  void ParseText(const std::string& text, bool blanksSeparate);
  void Store(const std::string& key, const std::string& value);

  std::map<std::string, std::string> values_;  // lower-cased key -> value
};
