// An update installed over a real older install: the new package goes
// through a staging folder, so that a failure half-way leaves the old game
// exactly as it was, and a success leaves the new one plus the player's own
// files.
#include "install/StagedInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "install/InstallCheck.h"
#include "install/InstalledGames.h"
#include "install/PackageInstaller.h"
#include "install/RegistrationRecord.h"
#include "tests/install/InstalledGameFixture.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using installtest::LogCapture;
using installtest::RecordingSink;
using installtest::WriteZip;
using installtest::ZipEntry;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// The first version: an executable script, a version file, a file found only in this version, and
// a 50000-byte data file.
std::vector<ZipEntry> Version1() {
  return {{"AuroGame/AuroGame.exe", "#!/bin/sh\necho 1\n", 0100755},
          {"AuroGame/version.txt", "1.0.0\n"},
          {"AuroGame/old/only-in-1.dat", "going away"},
          {"AuroGame/data/level1.dat", std::string(50000, '1')}};
}

// The second version drops old/only-in-1.dat, changes the other files and adds level2.dat.
std::vector<ZipEntry> Version2() {
  return {{"AuroGame/AuroGame.exe", "#!/bin/sh\necho 2\n", 0100755},
          {"AuroGame/version.txt", "2.0.0\n"},
          {"AuroGame/data/level1.dat", std::string(60000, '2')},
          {"AuroGame/data/level2.dat", "new level"}};
}

// One machine per test. A temp root serves as AURO_MACHINE_ROOT, with downloads in
// Games/GameDownload, so the game installs into Games/AuroGame/.
struct Machine {
  TempDir root;
  ScopedEnv env{"AURO_MACHINE_ROOT", root.path()};
  std::string downloads = root / "Games/GameDownload";
  std::string installDir = root.path() + "/Games/";
  std::string game = installDir + "AuroGame/";

  Machine() { fs::create_directories(downloads); }

  // Installs `entries` as `version` the way the status machine does; the
  // installer's result.
  int Install(const std::vector<ZipEntry>& entries, const std::string& version) {
    EXPECT_TRUE(WriteZip(downloads + "/AuroGame.zip", entries));
    // The helper also records the version, which the manifest and the registry value later show.
    return installtest::InstallAndRegister(downloads, version);
  }

  // Loads the manifest recorded for game 4000; the path it fills in is not used.
  InstallManifest Manifest() const {
    InstallManifest m;
    std::string path;
    EXPECT_TRUE(LoadInstalledManifest(4000, m, path));
    return m;
  }

  // Every file below the game folder with its content.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // Keys are paths relative to the game folder. Folders are left out, so an emptied folder shows
    // only through fs::exists.
    for (const auto& e : fs::recursive_directory_iterator(game)) {
      if (e.is_regular_file()) files[e.path().string().substr(game.size())] = ReadFile(e.path().string());
    }
    return files;
  }
};

// Each case makes the update fail late. The test then checks that the files, the manifest and the
// executable match the old install, and that neither a staging folder nor a set-aside folder
// remains.
TEST(StagedInstall, AFailedUpdateLeavesTheOldGameAsItWas) {
  struct Case {
    const char* name;
    std::function<std::vector<ZipEntry>()> package;
    std::function<void(Machine&)> before;
  } cases[] = {
      {"an entry of the new package is damaged (checksum)",
       [] {
         std::vector<ZipEntry> v2 = Version2();
         // Appended last, so its damage is found only after every other entry has been unpacked.
         v2.push_back({"AuroGame/zz-final.dat", "LASTDATA"});
         return v2;
       },
       [](Machine& m) {
         // Flip a byte of the last entry's stored data: it fails its CRC
         // after every earlier entry has been unpacked.
         std::string zip = ReadFile(m.downloads + "/AuroGame.zip");
         const size_t at = zip.rfind("LASTDATA");
         ASSERT_NE(at, std::string::npos);
         // Changing one byte breaks the entry's CRC. The entries are stored uncompressed, so the
         // text can be found as is.
         zip[at] = 'l';
         WriteFile(m.downloads + "/AuroGame.zip", zip);
       }},
      {"a folder of the player's stands where a new file goes (fails while swapping)",
       [] {
         std::vector<ZipEntry> v2 = Version2();
         // zz-saves is a file in the new package but a folder holding the player's save in the old
         // game, so putting the new files in place fails.
         v2.push_back({"AuroGame/zz-saves", "a file now"});
         return v2;
       },
       [](Machine& m) {
         fs::create_directories(m.game + "zz-saves");
         WriteFile(m.game + "zz-saves/slot1", "mine");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Machine m;
    ASSERT_EQ(m.Install(Version1(), "1.0.0"), 1);
    WriteFile(m.game + "player.cfg", "mine");
    std::vector<ZipEntry> entries = c.package();
    for (ZipEntry& e : entries) e.deflate = false;  // stored: the flipped byte is in the data itself
    ASSERT_TRUE(WriteZip(m.downloads + "/AuroGame.zip", entries));
    c.before(m);
    // A snapshot taken after the damage or the player's folder is in place: the exact state the
    // failed update must leave.
    const auto before = m.Files();

    RecordingSink sink;
    CPackageInstaller installer(sink);
    installer.Install(m.downloads, installtest::RecordedGame("2.0.0"), installtest::RecordedEdition());
    EXPECT_EQ(sink.WaitDone(), 0);
    installer.Wait();

    EXPECT_EQ(m.Files(), before);
    const InstallManifest manifest = m.Manifest();
    EXPECT_EQ(manifest.version, "1.0.0");
    // The old game still matches its own manifest.
    EXPECT_TRUE(VerifyInstalledFiles(manifest).empty());
    EXPECT_FALSE(fs::exists(StagingFolderFor(m.installDir, 4000)));
    EXPECT_FALSE(fs::exists(SetAsideFolderFor(m.installDir, 4000)));
    EXPECT_EQ(ReadFile(m.game + "AuroGame.exe"), "#!/bin/sh\necho 1\n");
  }
}

// player.cfg survives because it belongs to no package, while old/only-in-1.dat goes and its
// folder with it.
TEST(StagedInstall, ASuccessfulUpdateReplacesTheGameAndKeepsThePlayersFiles) {
  LogCapture log;
  Machine m;
  ASSERT_EQ(m.Install(Version1(), "1.0.0"), 1);
  WriteFile(m.game + "player.cfg", "mine");
  ASSERT_EQ(m.Install(Version2(), "2.0.0"), 1);
  const std::map<std::string, std::string> want = {{"AuroGame.exe", "#!/bin/sh\necho 2\n"},
                                                   {"version.txt", "2.0.0\n"},
                                                   {"data/level1.dat", std::string(60000, '2')},
                                                   {"data/level2.dat", "new level"},
                                                   {"player.cfg", "mine"}};
  EXPECT_EQ(m.Files(), want);
  EXPECT_FALSE(fs::exists(m.game + "old"));  // emptied by the update
  const InstallManifest manifest = m.Manifest();
  EXPECT_EQ(manifest.version, "2.0.0");
  // Four files, all from the package; the player's file is not listed.
  EXPECT_EQ(manifest.files.size(), 4u);
  EXPECT_TRUE(VerifyInstalledFiles(manifest).empty());
  // The registry version follows the new install.
  EXPECT_EQ(installtest::Reg("SOFTWARE\\AuroGame", "version"), "2.0.0");
  EXPECT_TRUE(log.Has("through a staging folder"));
  EXPECT_FALSE(fs::exists(StagingFolderFor(m.installDir, 4000)));
  EXPECT_FALSE(fs::exists(SetAsideFolderFor(m.installDir, 4000)));
}

}  // namespace
