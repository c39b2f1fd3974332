// The edition profile: the names and addresses that differ between the games
// this program is built for. One number, the edition game id, selects them.
#pragma once

#include <string>

// This build's edition game id ("type" in the start-up log line).
inline constexpr int kEditionGameId = 4000;

// The UI font as a plain description; a front end turns it into its own font.
struct FontDescription {
  std::string face = "宋体";
  int height = 12;
  int width = 0;
  int weight = 400;  // normal
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int charSet = 0;          // ANSI character set
  int outPrecision = 0;     // default
  int clipPrecision = 0;    // default
  int quality = 0;          // default
  int pitchAndFamily = 0x20;  // Swiss family
};

class EditionProfile {
 public:
  // The defaults that stay in place for an unknown game id.
  EditionProfile();

  // Fills the fields of the edition table row of `gameId`. Fields the row
  // leaves unchanged keep their current value; unknown ids change nothing.
  // The game id field itself is not touched (see SetGameId).
  void Select(int gameId);

  void SetGameId(int gameId) { gameId_ = gameId; }
  int GameId() const { return gameId_; }

  const FontDescription& Font() const { return font_; }
  std::string DisplayName() const { return displayName_; }
  std::string WebPageAddress() const { return webPageAddress_; }
  // Appended after a blank to the command line of the platform client.
  std::string ClientLaunchArgument() const { return clientLaunchArgument_; }
  // File name of the program's own launcher (an ".lnk" name, see CreateShortcut).
  std::string ShortcutName() const { return shortcutName_; }
  // The program's executable name: the value name under the Run key.
  std::string ExecutableName() const { return executableName_; }
  // The program's own key in the machine's key/value store.
  std::string RegistryKey() const { return registryKey_; }
  // Path of the platform client relative to the installed game ("/" separated).
  std::string ClientPath() const { return clientPath_; }

 private:
  FontDescription font_;
  std::string displayName_;
  std::string webPageAddress_;
  std::string clientLaunchArgument_;
  std::string shortcutName_;
  std::string executableName_;
  std::string registryKey_;
  std::string clientPath_;
  int gameId_ = 0;
};

// The process-wide profile, built with the defaults on first use.
EditionProfile& GetEditionProfile();

// Stores `gameId` in the process-wide profile and selects its table row.
void SelectEdition(int gameId);
