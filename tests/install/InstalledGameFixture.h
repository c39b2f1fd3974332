// The game the manifest, update and uninstall tests install: its record, the
// edition, and an installation by the real installer followed by the
// registration as the status machine does it.
#pragma once

#include <string>

#include "install/GameLauncher.h"
#include "install/PackageInstaller.h"
#include "install/RegistrationRecord.h"
#include "tests/install/InstallTestSupport.h"

namespace installtest {

inline GameInfo RecordedGame(const std::string& version) {
  GameInfo g;
  g.GameID = 4000;
  g.GameName = "Auro游戏";
  g.VersionNo = version;
  g.GameFileName = "AuroGame.zip";
  g.ZipRootPath = "AuroGame";
  g.InstallName = "AuroGame.exe";
  g.RegUrl = "SOFTWARE\\AuroGame";
  g.DesktopLinkName = "Auro游戏";
  g.DownUrl = "HTTP://127.0.0.1:9/AuroGame.zip";
  return g;
}

inline InstallEdition RecordedEdition() {
  InstallEdition e;
  e.gameId = 4000;
  e.shortcutName = "Auro高速下载器.lnk";
  e.executableName = "AuroDownloader.exe";
  return e;
}

// Installs the package in `downloads` as `version`; after a success the game
// is registered and recorded. The installer's result (1 installed).
inline int InstallAndRegister(const std::string& downloads, const std::string& version) {
  RecordingSink sink;
  CPackageInstaller installer(sink);
  installer.Install(downloads, RecordedGame(version), RecordedEdition());
  const int done = sink.WaitDone();
  installer.Wait();
  if (done == 1) {
    LaunchContext ctx;
    ctx.game = RecordedGame(version);
    ctx.edition = RecordedEdition();
    ctx.installDir = installer.InstallDir();
    EXPECT_TRUE(RecordRegistration(ctx, RegisterInstalledGame(ctx)));
  }
  return done;
}

}  // namespace installtest
