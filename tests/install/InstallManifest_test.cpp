// The install manifest on real installs: written by the installer from a
// real zip archive, read back, checked against damaged files, used to
// restore exactly the damaged ones and to remove exactly what the install
// wrote.
#include "install/InstallManifest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>

#include "install/InstallCheck.h"
#include "install/InstalledGames.h"
#include "install/PackageHash.h"
#include "install/PackageInstaller.h"
#include "install/RegistrationRecord.h"
#include "install/Uninstall.h"
#include "tests/install/InstalledGameFixture.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using installtest::LogCapture;
using installtest::RecordingSink;
using installtest::Reg;
using installtest::WriteZip;
using installtest::ZipEntry;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Checks the install manifest end to end, using archives built by WriteZip and installed and
// registered through InstallAndRegister. The Installed fixture gives each test a fresh machine
// root together with the manifest loaded back from disk. The tests feed that manifest to
// VerifyInstalledFiles, RepairInstalledFiles and UninstallGame, and they compare what those calls
// report with what actually changed on disk and in the registry. Crc recomputes zlib's CRC-32, the
// value the manifest stores for each file.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// 70000 bytes, so any damage placed past the first 64 KiB keeps the file's size and can only be
// found through its CRC.
const std::string kBig(70000, 'x');  // more than one read chunk

// Holds a folder entry, an executable, nested data, a plain file written with mode 0 and three
// false flags, and a symlink whose target is "data".
std::vector<ZipEntry> GameEntries() {
  return {{"AuroGame/", "", 040755},
          {"AuroGame/AuroGame.exe", "#!/bin/sh\necho game\n", 0100755},
          {"AuroGame/data/level1.dat", kBig},
          {"AuroGame/data/maps/m1.map", "map one"},
          {"AuroGame/readme.txt", "read me\n", 0, false, false, false},
          {"AuroGame/current", "data", 0120777}};
}

// A machine root with a download folder holding the package, installed by
// the real installer and registered as the status machine does it.
struct Installed {
  // TempDir is declared first so it is built before the ScopedEnv that points the machine root at
  // it.
  TempDir root;
  ScopedEnv machine{"AURO_MACHINE_ROOT", root.path()};
  std::string downloads = root / "Games/GameDownload";
  // Downloads sit in Games/GameDownload, so the installer puts the game one level up, in Games/.
  std::string installDir = root.path() + "/Games/";
  std::string game = installDir + "AuroGame/";
  std::string manifestPath;
  InstallManifest manifest;

  // Each Installed runs a full install and registration, so every damage case below starts from an
  // untouched game.
  explicit Installed(const std::vector<ZipEntry>& entries = GameEntries()) {
    fs::create_directories(downloads);
    EXPECT_TRUE(WriteZip(downloads + "/AuroGame.zip", entries));
    EXPECT_EQ(installtest::InstallAndRegister(downloads, "1.0.0"), 1);
    std::string problem;
    EXPECT_TRUE(LoadInstalledManifest(4000, manifest, manifestPath, &problem)) << problem;
  }
};

TEST(InstallManifest, TheInstallRecordsEveryFileAndWhatItWrote) {
  LogCapture log;
  Installed in;
  // The manifest is kept in the install folder and named after the game id.
  EXPECT_EQ(in.manifestPath, in.installDir + "auro-install-4000.manifest");
  const InstallManifest& m = in.manifest;
  EXPECT_EQ(m.gameId, 4000);
  EXPECT_EQ(m.gameName, "Auro游戏");
  EXPECT_EQ(m.version, "1.0.0");
  EXPECT_EQ(m.installDir, in.installDir);
  EXPECT_EQ(m.rootFolder, "AuroGame");
  EXPECT_EQ(m.package, in.downloads + "/AuroGame.zip");
  EXPECT_EQ(m.packageUrl, "HTTP://127.0.0.1:9/AuroGame.zip");
  EXPECT_EQ(m.packageSha256, Sha256OfFile(m.package));  // the list gave none: the package's own
  EXPECT_EQ(m.packageSize, fs::file_size(m.package));
  EXPECT_EQ(m.gamePath, in.game + "AuroGame.exe");
  // Only "AuroGame/" is a folder entry in the archive; data and data/maps are taken from the file
  // paths, with each parent listed before its child.
  EXPECT_EQ(m.folders, (std::vector<std::string>{"AuroGame", "AuroGame/data", "AuroGame/data/maps"}));
  // For the link, data is the link's target text, so its recorded size is 4 and its CRC is that of
  // "data".
  struct Want {
    const char* path;
    std::string data;
    bool link;
  } wants[] = {{"AuroGame/AuroGame.exe", "#!/bin/sh\necho game\n", false},
               {"AuroGame/data/level1.dat", kBig, false},
               {"AuroGame/data/maps/m1.map", "map one", false},
               {"AuroGame/readme.txt", "read me\n", false},
               {"AuroGame/current", "data", true}};
  // The folder entry does not count, so five entries come out of six, in archive order.
  ASSERT_EQ(m.files.size(), std::size(wants));
  for (size_t i = 0; i < std::size(wants); ++i) {
    EXPECT_EQ(m.files[i].path, wants[i].path);
    EXPECT_EQ(m.files[i].size, wants[i].data.size()) << wants[i].path;
    EXPECT_EQ(m.files[i].crc, Crc(wants[i].data)) << wants[i].path;
    EXPECT_EQ(m.files[i].link, wants[i].link) << wants[i].path;
  }
  // 20 bytes of script, 70000, 7 and 8 make 70035; the link's 4 bytes are not counted.
  EXPECT_EQ(InstalledSize(m), 20u + kBig.size() + 7u + 8u);
  // What the registration wrote.
  std::vector<std::string> values;
  // Flattening each value to key|name|value lets a single comparison also check the order in which
  // they were written.
  for (const ManifestValue& v : m.registry) values.push_back(v.key + "|" + v.name + "|" + v.value);
  EXPECT_EQ(values, (std::vector<std::string>{"SOFTWARE\\Zudera|path|" + in.game + "Zudera.exe",
                                              "SOFTWARE\\AuroGame|path|" + in.game + "AuroGame.exe",
                                              "SOFTWARE\\AuroGame|version|1.0.0"}));
  EXPECT_EQ(m.launchers, (std::vector<std::string>{"Auro游戏.lnk"}));
  // On the machine's list; written whole (no temporary left beside it).
  const std::vector<InstalledGame> games = ListInstalledGames();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].gameId, 4000);
  // A leftover ".tmp-" file would show that the manifest was written to a temporary and never
  // moved into place.
  for (const auto& e : fs::directory_iterator(in.installDir)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
  EXPECT_TRUE(log.Has("Install manifest written[" + in.manifestPath + "], files[5]."));
}

// Fields with tabs, newlines and backslashes in names and paths have to survive a write and a read
// unchanged.
TEST(InstallManifest, TextRoundTripAndRefusals) {
  InstallManifest m;
  m.gameId = 7;
  m.gameName = "tab\there, line\nbreak, back\\slash";
  m.installDir = "/g/";
  m.folders = {"a", "a/b c"};
  m.files = {{"a/b c/f\tx", 12, 0xdeadbeef, false}, {"a/l", 1, 0, true}};
  m.registry = {{"SOFTWARE\\X", "path", "/g/a/x"}};
  m.launchers = {"X.lnk"};
  m.logon = {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "x", "/g/a/x"}};
  InstallManifest back;
  std::string problem;
  ASSERT_TRUE(ParseManifest(ManifestText(m), back, &problem)) << problem;
  // Writing the parsed copy again and comparing the texts checks every field at once.
  EXPECT_EQ(ManifestText(back), ManifestText(m));
  EXPECT_EQ(back.gameName, m.gameName);
  EXPECT_EQ(back.files[0].path, "a/b c/f\tx");
  EXPECT_EQ(back.files[0].crc, 0xdeadbeefu);

  // The smallest header that parses; each bad case adds a single broken record to it.
  const std::string head = "auro install manifest 1\ngame\t7\ninstallDir\t/g/\n";
  struct {
    std::string text;
    const char* problem;
  } bad[] = {
      {"", "empty"},
      {"something else\n", "not an install manifest"},
      {head + "file\t1\t00000000\t../etc/passwd\n", "unreadable record 'file'"},
      {head + "file\t1\t00000000\t/etc/passwd\n", "unreadable record 'file'"},
      {head + "folder\ta/../..\n", "unreadable record 'folder'"},
      {head + "file\t1\tzzzzzzzz\ta\n", "bad CRC"},
      {head + "file\t-1\t00000000\ta\n", "unreadable record 'file'"},
      {head + "file\t1\t00000000\ta", "cut off"},
      {head + "name\tx\\q\n", "bad escape"},
      {"auro install manifest 1\ngame\t7\ninstallDir\trelative/\n", "unreadable record 'installDir'"},
      {"auro install manifest 1\ngame\t7\n", "no game or install folder"},
  };
  for (const auto& c : bad) {
    InstallManifest out;
    // The marker value proves that a refused text leaves the output exactly as it was.
    out.gameId = 99;
    EXPECT_FALSE(ParseManifest(c.text, out, &problem)) << c.text;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.text << " -> " << problem;
    EXPECT_EQ(out.gameId, 99);  // untouched
  }
}

// Damage done to one installed file, what verify says of it, and that a
// repair brings back exactly the damaged files.
TEST(InstallManifest, VerifyNamesEachDamageAndRepairRestoresOnlyThose) {
  // Each case names a file, a way to damage it, and the faults that verify has to report, in
  // manifest order.
  struct Damage {
    const char* name;
    const char* file;
    std::function<void(const std::string& path)> damage;
    std::vector<std::string> faults;  // "kind path"
  } cases[] = {
      {"intact", "", [](const std::string&) {}, {}},
      {"deleted", "AuroGame/data/maps/m1.map", [](const std::string& p) { fs::remove(p); },
       {"missing AuroGame/data/maps/m1.map"}},
      {"whole folder deleted", "AuroGame/data", [](const std::string& p) { fs::remove_all(p); },
       {"missing AuroGame/data/level1.dat", "missing AuroGame/data/maps/m1.map"}},
      {"truncated", "AuroGame/data/level1.dat", [](const std::string& p) { fs::resize_file(p, 1000); },
       {"truncated AuroGame/data/level1.dat"}},
      {"emptied", "AuroGame/readme.txt", [](const std::string& p) { WriteFile(p, ""); },
       {"truncated AuroGame/readme.txt"}},
      {"grown", "AuroGame/readme.txt", [](const std::string& p) { WriteFile(p, "read me\nand more\n"); },
       {"too long AuroGame/readme.txt"}},
      {"one byte flipped", "AuroGame/data/level1.dat",
       [](const std::string& p) {
         std::string data = ReadFile(p);
         // The size stays the same, so only the CRC can show the flipped byte.
         data[65537] ^= 0x01;
         WriteFile(p, data);
       },
       {"damaged AuroGame/data/level1.dat"}},
      {"link retargeted", "AuroGame/current",
       [](const std::string& p) {
         fs::remove(p);
         // "dat4" has the same length as "data", so only the CRC of the target text differs.
         fs::create_symlink("dat4", p);  // same length, other target
       },
       {"damaged AuroGame/current"}},
      {"file replaced by a link to the same bytes", "AuroGame/readme.txt",
       [](const std::string& p) {
         WriteFile(p + ".copy", ReadFile(p));
         fs::remove(p);
         // A link where a regular file was recorded counts as missing, even though reading through
         // it gives the right bytes.
         fs::create_symlink("readme.txt.copy", p);
       },
       {"missing AuroGame/readme.txt"}},
      {"extra file left alone", "AuroGame/saves/slot1.sav",
       [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         WriteFile(p, "my progress");
       },
       {}},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    Installed in;
    // Manifest paths are relative to the install folder, so joining the two gives the file on
    // disk.
    const std::string target = in.installDir + c.file;
    c.damage(target);
    std::vector<std::string> found;
    const std::vector<FileFault> faults = VerifyInstalledFiles(in.manifest);
    for (const FileFault& f : faults) found.push_back(std::string(FileFaultText(f.kind)) + " " + f.path);
    EXPECT_EQ(found, c.faults);

    // The files that were fine keep their inode: the repair does not rewrite them.
    std::map<std::string, ino_t> inodes;
    for (const ManifestFile& f : in.manifest.files) {
      // lstat stats a link itself, so its own inode is recorded, not that of its target.
      struct stat st {};
      bool faulty = false;
      for (const FileFault& fault : faults) faulty |= fault.path == f.path;
      if (!faulty && ::lstat((in.installDir + f.path).c_str(), &st) == 0) inodes[f.path] = st.st_ino;
    }
    // Repair gets only the listed faults and should rewrite just those paths; the inode check
    // below catches any other file it rewrites.
    EXPECT_EQ(RepairInstalledFiles(in.manifest, faults), RepairResult::kRepaired);
    // After a repair a second verify has to find nothing.
    EXPECT_TRUE(VerifyInstalledFiles(in.manifest).empty());
    for (const auto& [path, inode] : inodes) {
      struct stat st {};
      ASSERT_EQ(::lstat((in.installDir + path).c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_ino, inode) << path << " was rewritten";
    }
    if (std::string(c.name) == "extra file left alone") {
      EXPECT_EQ(ReadFile(target), "my progress");
    }
  }
}

// Repair takes the files from the package that the manifest records, and it refuses that package
// if it is gone or has changed.
TEST(InstallManifest, RepairNeedsTheInstalledPackage) {
  Installed in;
  fs::remove(in.game + "readme.txt");
  const std::vector<FileFault> faults = VerifyInstalledFiles(in.manifest);
  ASSERT_EQ(faults.size(), 1u);
  // Moving the package out of the way makes repair return kNoPackage.
  fs::rename(in.manifest.package, in.manifest.package + ".away");
  EXPECT_EQ(RepairInstalledFiles(in.manifest, faults), RepairResult::kNoPackage);
  // Another package under the same name (a newer version) is not used.
  std::vector<ZipEntry> other = GameEntries();
  // Entry 4 is readme.txt; changing its bytes changes the package, so it no longer matches what
  // the manifest recorded.
  other[4].data = "read me, version 2\n";
  ASSERT_TRUE(WriteZip(in.manifest.package, other));
  EXPECT_EQ(RepairInstalledFiles(in.manifest, faults), RepairResult::kPackageDiffers);
  // The refusal leaves the damage in place rather than restoring content from another version.
  EXPECT_FALSE(fs::exists(in.game + "readme.txt"));
  fs::rename(in.manifest.package + ".away", in.manifest.package);
  EXPECT_EQ(RepairInstalledFiles(in.manifest, faults), RepairResult::kRepaired);
  EXPECT_EQ(ReadFile(in.game + "readme.txt"), "read me\n");
}

// Uninstall removes only the files, folders and values the manifest recorded, and only where they
// still match.
TEST(InstallManifest, UninstallRemovesWhatTheInstallWroteAndNothingElse) {
  LogCapture log;
  Installed in;
  // The player's own things, and a value changed since by someone else.
  fs::create_directories(in.game + "saves");
  WriteFile(in.game + "saves/slot1.sav", "mine");
  WriteFile(in.installDir + "notes.txt", "mine too");
  // This value now differs from the one recorded, so uninstall has to keep it.
  ASSERT_TRUE(WriteRegString("SOFTWARE\\Zudera", "path", "/opt/other/Zudera.exe"));
  // This value was never recorded, so it survives the uninstall.
  ASSERT_TRUE(WriteRegString("SOFTWARE\\AuroGame", "language", "en"));
  const std::string desktop = in.root / "Desktop/Auro游戏.desktop";
  ASSERT_TRUE(fs::exists(desktop));

  // The false argument keeps the downloaded package.
  const UninstallOutcome outcome = UninstallGame(in.manifest, in.manifestPath, false);
  // The outcome counts as complete even though some entries stay behind; each one is listed in
  // left with its reason.
  EXPECT_TRUE(outcome.complete);
  // The five files include the symlink, which is removed itself and not followed.
  EXPECT_EQ(outcome.filesRemoved, 5u);
  EXPECT_EQ(outcome.foldersRemoved, 2u);  // data/maps and data; AuroGame holds the saves
  // AuroGame path and version are removed; Zudera path is skipped because it changed.
  EXPECT_EQ(outcome.valuesRemoved, 2u);
  EXPECT_FALSE(fs::exists(in.game + "AuroGame.exe"));
  EXPECT_FALSE(fs::exists(in.game + "data"));
  EXPECT_FALSE(fs::is_symlink(in.game + "current"));
  EXPECT_EQ(ReadFile(in.game + "saves/slot1.sav"), "mine");
  EXPECT_EQ(ReadFile(in.installDir + "notes.txt"), "mine too");
  EXPECT_EQ(Reg("SOFTWARE\\Zudera", "path"), "/opt/other/Zudera.exe");
  EXPECT_EQ(Reg("SOFTWARE\\AuroGame", "path"), "<none>");
  EXPECT_EQ(Reg("SOFTWARE\\AuroGame", "version"), "<none>");
  EXPECT_EQ(Reg("SOFTWARE\\AuroGame", "language"), "en");
  EXPECT_FALSE(fs::exists(desktop));
  EXPECT_TRUE(fs::exists(in.manifest.package));  // kept unless asked
  EXPECT_FALSE(fs::exists(in.manifestPath));
  EXPECT_TRUE(ListInstalledGames().empty());
  std::vector<std::string> left = outcome.left;
  EXPECT_EQ(left, (std::vector<std::string>{"AuroGame: not empty", "SOFTWARE\\Zudera path: changed since the install"}));
}

// A recorded folder replaced by a link to a folder outside the game must not lead uninstall to
// delete files out there.
TEST(InstallManifest, UninstallFollowsNoLinkOutOfTheGame) {
  Installed in;
  // The game's data folder swapped for a link to a folder of the player's
  // that happens to hold files of the same names.
  TempDir outside;
  fs::create_directories(outside / "maps");
  WriteFile(outside / "level1.dat", "precious");
  WriteFile(outside / "maps/m1.map", "precious");
  fs::remove_all(in.game + "data");
  fs::create_symlink(outside.path(), in.game + "data");
  const UninstallOutcome outcome = UninstallGame(in.manifest, in.manifestPath, true);
  EXPECT_EQ(ReadFile(outside / "level1.dat"), "precious");
  EXPECT_EQ(ReadFile(outside / "maps/m1.map"), "precious");
  EXPECT_TRUE(outcome.packageRemoved);
  EXPECT_FALSE(fs::exists(in.manifest.package));
  // Files outside the replaced folder are still removed.
  EXPECT_FALSE(fs::exists(in.game + "AuroGame.exe"));
}

}  // namespace
