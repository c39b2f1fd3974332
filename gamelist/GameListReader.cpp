#include "gamelist/GameListReader.h"

#include <tinyxml2.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "engine/facade/P2SPFacade.h"
#include "log/LogManager.h"
#include "platform/Text.h"
#include "stats/StatReporter.h"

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
void ReadSha256(const XMLElement* parent, std::string& value) {
  std::string text;
  ReadText(parent, "GameSha256", text);
  if (text.empty()) return;
  value = platform::ToLowerAscii(text);
}

void ReadEntry(const XMLElement* entry, int gameId, GameInfo& info) {
  info.GameID = gameId;
  ReadNumber(entry, "ChannelID", info.ChannelID);
  ReadNumber(entry, "GameSize", info.GameSize);
  ReadText(entry, "GameName", info.GameName);
  ReadText(entry, "VersionNo", info.VersionNo);
  ReadText(entry, "GameFileName", info.GameFileName);
  ReadText(entry, "DownUrl", info.DownUrl);
  ReadText(entry, "RegUrl", info.RegUrl);
  ReadText(entry, "InstallName", info.InstallName);
  ReadText(entry, "InstallEndName", info.InstallEndName);
  ReadText(entry, "SilenceInstallPath", info.SilenceInstallPath);
  ReadText(entry, "ZipRootPath", info.ZipRootPath);
  ReadText(entry, "DesktopLinkName", info.DesktopLinkName);
  ReadText(entry, "Icon", info.Icon);
  ReadFlag(entry, "DisableDownload", info.DisableDownload);
  ReadText(entry, "OpenDateTime", info.OpenDateTime);
  ReadNumber(entry, "PackageType", info.PackageType);
  ReadSha256(entry, info.GameSha256);
}

}  // namespace

bool LoadGameList(GameInfo& info, const std::string& path, int gameId, CP2SPFacade& facade,
                  CStatReporter& reporter) {
  tinyxml2::XMLDocument doc;
  const tinyxml2::XMLError err = doc.LoadFile(path.c_str());
  if (err != tinyxml2::XML_SUCCESS) {
    AppLog("Load xml file[%s] [FAILED] ERROR ID[%d]", path.c_str(), static_cast<int>(err));
    return false;
  }
  const XMLElement* root = doc.FirstChildElement();
  if (!root) {  // a parsed document always has one; kept for safety
    AppLog("Load xml file[%s] [FAILED] ERROR ID[%d]", path.c_str(),
           static_cast<int>(tinyxml2::XML_ERROR_EMPTY_DOCUMENT));
    return false;
  }

  info.ResetListFields();
  for (const XMLElement* entry = root->FirstChildElement("GameList"); entry;
       entry = entry->NextSiblingElement("GameList")) {
    int id = 0;
    ReadNumber(entry, "GameID", id);
    if (id != gameId) continue;
    ReadEntry(entry, gameId, info);
  }

  const XMLElement* setting = root->FirstChildElement("DownloaderSetting");
  if (!setting) return true;

  bool useP2P = false;
  std::string text;
  if (ChildText(setting, "UseP2P", text)) {
    useP2P = gamelist::ParseDecimal64(text) != 0;
    info.UseP2P = useP2P;
    facade.SetUseP2P(useP2P);
  }
  if (ChildText(setting, "StatisticsIP", text) && !text.empty()) {
    reporter.SetServerAddress(text);
  }
  if (ChildText(setting, "StatisticsPort", text)) {
    const int port = gamelist::ParseDecimal(text);
    if (port > 0) reporter.SetServerPort(port);
  }
  return true;
}
