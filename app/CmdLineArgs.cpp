/*
 * Turns command-line text into a map of lower-cased keys to values with a single state machine,
 * ParseText. Parse feeds it one whole line where blanks separate arguments; ParseArgs feeds each
 * pre-split argument with blanks kept. The typed accessors then read named keys from that map.
 */
#include "app/CmdLineArgs.h"

#include <cstdlib>

#include "platform/Text.h"

void CCmdLineArgs::Parse(const std::string& commandLine) { ParseText(commandLine, true); }

void CCmdLineArgs::ParseArgs(const std::vector<std::string>& args) {
  for (const std::string& a : args) ParseText(a, false);
}

void CCmdLineArgs::Store(const std::string& key, const std::string& value) {
  // Lower-casing here and in GetValue/HasKey makes "-Test" and "-test" the same key; a repeated
  // key overwrites the earlier value.
  values_[platform::ToLowerAscii(key)] = value;
}

// One pass over the text and its end, with a state and an inside-quotes flag.
void CCmdLineArgs::ParseText(const std::string& text, bool blanksSeparate) {
  enum class State { kBetween, kKeyStart, kKey, kExpectValue, kValue };
  State state = State::kBetween;
  bool inQuotes = false;
  bool takeUnexamined = false;
  size_t keyStart = 0, valueStart = 0;
  std::string key;
  const size_t n = text.size();
  // Runs one step past the last character so that a key or value still open at the end is stored
  // by the same code as one ended by a blank.
  for (size_t i = 0; i <= n; ++i) {
    const bool end = (i == n);
    const char c = end ? '\0' : text[i];
    // In ParseArgs mode a blank never separates, so an unquoted value runs to the end of its
    // element.
    const bool blank = blanksSeparate && c == ' ';
    switch (state) {
      case State::kBetween:
        if (end) break;
        // A quoted word between arguments is skipped whole, so a "-" or "/" inside it does not
        // start a key.
        if (inQuotes) {
          if (c == '"') inQuotes = false;
        } else if (c == '"') {
          inQuotes = true;
        } else if (c == '-' || c == '/') {
          state = State::kKeyStart;
        }
        break;
      case State::kKeyStart:
        // Whatever follows the announcing character starts the key.
        if (end) break;
        keyStart = i;
        state = State::kKey;
        break;
      case State::kKey:
        // A key with no ':' is stored with the value "1", e.g. "-test" gives test = "1".
        if (blank || end) {
          Store(text.substr(keyStart, i - keyStart), "1");
          state = State::kBetween;
        } else if (c == ':') {
          key = text.substr(keyStart, i - keyStart);
          state = State::kExpectValue;
        }
        break;
      case State::kExpectValue:
        // "-Key:" followed by a blank or the end stores an empty value.
        if (blank || end) {
          Store(key, "");
          state = State::kBetween;
        } else if (c == '"') {
          inQuotes = true;
          valueStart = i + 1;
          state = State::kValue;
          takeUnexamined = true;
        } else {
          valueStart = i;
          state = State::kValue;
        }
        break;
      case State::kValue: {
        bool ends = end;
        if (!end && takeUnexamined) {
          // The first character after an opening quote belongs to the value,
          // except a second quote: "" is an empty value, not the start of one
          // that runs to the end of the line.
          takeUnexamined = false;
          if (c != '"') break;
          ends = true;
        } else if (!end) {
          // A quoted value ends only at its closing quote, so `-XmlUrl:"a b"` gives "a b"; an
          // unclosed quote runs to the end of the text.
          ends = inQuotes ? c == '"' : blank;
        }
        takeUnexamined = false;
        if (ends) {
          Store(key, text.substr(valueStart, i - valueStart));
          inQuotes = false;
          state = State::kBetween;
        }
        break;
      }
    }
  }
}

std::string CCmdLineArgs::GetValue(const std::string& key) const {
  const auto it = values_.find(platform::ToLowerAscii(key));
  return it == values_.end() ? std::string() : it->second;
}

bool CCmdLineArgs::HasKey(const std::string& key) const {
  return values_.count(platform::ToLowerAscii(key)) != 0;
}

int CCmdLineArgs::AutoDownload() const {
  const std::string v = GetValue("AutoDownload");
  // strtol reads leading decimal digits: "12x" gives 12, and an absent key (empty text) gives 0.
  return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}

std::string CCmdLineArgs::XmlUrl() const {
  std::string v = GetValue("XmlUrl");
  std::string out;
  for (char c : v) {
    // Quotes that the parser kept inside a value, such as in a:"b", are dropped here.
    if (c != '"') out.push_back(c);
  }
  return out;
}

bool CCmdLineArgs::TestMode() const { return HasKey("test"); }
