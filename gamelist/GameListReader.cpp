#include "gamelist/GameListReader.h"

#include <tinyxml2.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <type_traits>

#include "log/LogManager.h"
#include "platform/Text.h"

namespace gamelist {

int64_t ParseDecimal64(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

int ParseDecimal(const std::string& text) {
  const int64_t v = ParseDecimal64(text);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace gamelist

namespace {

using tinyxml2::XMLElement;

// The text of a child element. Missing element: false. Present: true, with
// its text (empty when the element has no text first or its bytes are not
// UTF-8).
bool ChildText(const XMLElement* parent, const char* name, std::string& text) {
  const XMLElement* child = parent->FirstChildElement(name);
  if (!child) return false;
  const char* raw = child->GetText();
  text = raw ? platform::Utf8OrEmpty(raw) : std::string();
  return true;
}

// A number element: missing leaves `value` alone, present without text gives 0.
template <typename T>
void ReadNumber(const XMLElement* parent, const char* name, T& value) {
  std::string text;
  if (!ChildText(parent, name, text)) return;
  if constexpr (sizeof(T) == 8) {
    value = gamelist::ParseDecimal64(text);
  } else {
    value = gamelist::ParseDecimal(text);
  }
}

void ReadFlag(const XMLElement* parent, const char* name, bool& value) {
  std::string text;
  if (!ChildText(parent, name, text)) return;
  value = gamelist::ParseDecimal64(text) != 0;
}

// A text element: missing or present without text leaves `value` alone.
void ReadText(const XMLElement* parent, const char* name, std::string& value) {
  const XMLElement* child = parent->FirstChildElement(name);
  if (!child || !child->GetText()) return;
  value = platform::Utf8OrEmpty(child->GetText());
}

// The package hash as lower-case hex; the installer compares it as it stands.
void ReadHash(const XMLElement* parent, const char* name, std::string& value) {
  std::string text;
  ReadText(parent, name, text);
  if (text.empty()) return;
  value = platform::ToLowerAscii(text);
}

// How each kind of field of AURO_GAME_FIELDS is read.
template <typename T>
void ReadField(const XMLElement* entry, const char* name, T& value, GameFieldKind kind) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (kind == GameFieldKind::kHash) {
      ReadHash(entry, name, value);
    } else {
      ReadText(entry, name, value);
    }
  } else if constexpr (std::is_same_v<T, bool>) {
    ReadFlag(entry, name, value);
  } else {
    ReadNumber(entry, name, value);
  }
}

// Every field of the matched entry after GameID, which was matched already.
void ReadEntry(const XMLElement* entry, int gameId, GameInfo& info) {
  info.GameID = gameId;
#define AURO_READ_FIELD(type, field, kind) \
  if (GameFieldKind::kind != GameFieldKind::kId) ReadField(entry, #field, info.field, GameFieldKind::kind);
  AURO_GAME_FIELDS(AURO_READ_FIELD)
#undef AURO_READ_FIELD
}

}  // namespace

std::optional<GameList> LoadGameList(const std::string& path, int gameId) {
  tinyxml2::XMLDocument doc;
  const tinyxml2::XMLError err = doc.LoadFile(path.c_str());
  if (err != tinyxml2::XML_SUCCESS) {
    AppLog("Load xml file[%s] [FAILED] ERROR ID[%d]", path.c_str(), static_cast<int>(err));
    return std::nullopt;
  }
  const XMLElement* root = doc.FirstChildElement();
  if (!root) {  // a parsed document always has one; kept for safety
    AppLog("Load xml file[%s] [FAILED] ERROR ID[%d]", path.c_str(),
           static_cast<int>(tinyxml2::XML_ERROR_EMPTY_DOCUMENT));
    return std::nullopt;
  }

  GameList list;
  for (const XMLElement* entry = root->FirstChildElement("GameList"); entry;
       entry = entry->NextSiblingElement("GameList")) {
    int id = 0;
    ReadNumber(entry, "GameID", id);
    if (id != gameId) continue;
    ReadEntry(entry, gameId, list.game);
  }

  const XMLElement* setting = root->FirstChildElement("DownloaderSetting");
  if (!setting) return list;

  std::string text;
  if (ChildText(setting, "UseP2P", text)) {
    list.settings.useP2P = gamelist::ParseDecimal64(text) != 0;
  }
  if (ChildText(setting, "StatisticsIP", text) && !text.empty()) {
    list.settings.statisticsAddress = text;
  }
  if (ChildText(setting, "StatisticsPort", text)) {
    const int port = gamelist::ParseDecimal(text);
    if (port > 0) list.settings.statisticsPort = port;
  }
  return list;
}
