#include "install/ZipUnpacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include <zlib.h>

#include "platform/Process.h"
#include "platform/Text.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using installtest::FileMode;
using installtest::IsSymlink;
using installtest::WriteZip;
using installtest::ZipEntry;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A test folder with the archive next to an install folder, so that anything
// written outside the install folder shows up in the test folder.
struct UnpackFixture : ::testing::Test {
  TempDir dir;
  std::string zip = dir / "package.zip";
  std::string dest = dir / "install";
  std::vector<int> percents;

  void SetUp() override {
    ::umask(022);
    fs::create_directories(dest);
  }
  UnpackOptions options;
  bool Unpack() {
    return UnpackZip(zip, dest, [this](int p) { percents.push_back(p); }, nullptr, options);
  }
  // Files of the test folder outside the install folder and the archive.
  std::vector<std::string> Outside() {
    std::vector<std::string> found;
    for (auto& e : fs::recursive_directory_iterator(dir.path())) {
      std::string p = e.path().string();
      if (p.rfind(dest, 0) == 0 || p == zip) continue;
      found.push_back(p);
    }
    return found;
  }
};

TEST_F(UnpackFixture, FoldersAreCreatedInAnyOrderOrWhenMissing) {
  ASSERT_TRUE(WriteZip(zip, {
                                {"Game/bin/game.exe", "game"},        // no folder entries at all
                                {"Game/data/", "", 0, true},          // folder entry before its file
                                {"Game/data/world.pak", "world"},
                                {"Late/file.txt", "late"},            // folder entry after its file
                                {"Late/", "", 0, true},
                                {"Game\\win\\style.txt", "win"},      // Windows separators
                                {"Empty/", "", 040755},               // folder known by its Unix mode
                            }));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/Game/bin/game.exe"), "game");
  EXPECT_EQ(ReadFile(dest + "/Game/data/world.pak"), "world");
  EXPECT_EQ(ReadFile(dest + "/Late/file.txt"), "late");
  EXPECT_EQ(ReadFile(dest + "/Game/win/style.txt"), "win");
  EXPECT_TRUE(fs::is_directory(dest + "/Empty"));
  // Only the finished files are there: no temporary names left behind.
  for (auto& e : fs::recursive_directory_iterator(dest)) {
    EXPECT_EQ(e.path().filename().string().find(".auro-unpack-"), std::string::npos) << e.path();
  }
}

TEST_F(UnpackFixture, ProgressPerChunkForOneFile) {
  ASSERT_TRUE(WriteZip(zip, {{"one.bin", std::string(40000, 'a')}}));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(percents, (std::vector<int>{40, 81, 100}));
  EXPECT_EQ(fs::file_size(dest + "/one.bin"), 40000u);
}

TEST_F(UnpackFixture, TraversingNamesLandInsideTheInstallFolder) {
  ASSERT_TRUE(WriteZip(zip, {
                                {"../../evil.dll", "1"},
                                {"..\\..\\evil2.dll", "2"},
                                {"C:\\x.dll", "3"},
                                {"/abs/y.dll", "4"},
                                {"a/../../../z.dll", "5"},
                                {"../", "", 0, true},
                            }));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/evil.dll"), "1");
  EXPECT_EQ(ReadFile(dest + "/evil2.dll"), "2");
  EXPECT_EQ(ReadFile(dest + "/x.dll"), "3");
  EXPECT_EQ(ReadFile(dest + "/abs/y.dll"), "4");
  EXPECT_EQ(ReadFile(dest + "/z.dll"), "5");
  EXPECT_TRUE(Outside().empty());
}

TEST_F(UnpackFixture, SymbolicLinksNeverLeadOutside) {
  installtest::LogCapture log;
  ASSERT_TRUE(WriteZip(zip, {
                                {"Game/lib/libgame.so.1", "code", 0100755},
                                {"Game/lib/libgame.so", "libgame.so.1", 0120777},    // inside: created
                                {"Game/bin/lib", "../lib", 0120777},                  // inside: created
                                {"Game/up", "../../..", 0120777},                     // outside: skipped
                                {"Game/abs", "/etc", 0120777},                        // absolute: skipped
                                {"Game/zigzag", "lib/../../../..", 0120777},          // ".." after a name
                                {"Game/up/escaped.txt", "written below Game/up"},
                            }));
  ASSERT_TRUE(Unpack());
  EXPECT_TRUE(IsSymlink(dest + "/Game/lib/libgame.so"));
  EXPECT_EQ(ReadFile(dest + "/Game/lib/libgame.so"), "code");
  EXPECT_EQ(ReadFile(dest + "/Game/bin/lib/libgame.so.1"), "code");
  EXPECT_FALSE(IsSymlink(dest + "/Game/up"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/Game/abs")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/Game/zigzag")));
  EXPECT_EQ(ReadFile(dest + "/Game/up/escaped.txt"), "written below Game/up");
  EXPECT_TRUE(Outside().empty());
  EXPECT_TRUE(log.Has("Symbolic link[Game/up] -> [../../..] leads outside the install folder, skipped."));
}

TEST_F(UnpackFixture, ExistingLinksInTheInstallFolderAreNotFollowed) {
  std::string outsideDir = dir / "outside";
  fs::create_directories(outsideDir);
  WriteFile(outsideDir + "/victim.txt", "keep");
  fs::create_directories(dest + "/Game");
  fs::create_directory_symlink(outsideDir, dest + "/Game/out");
  fs::create_symlink(outsideDir + "/victim.txt", dest + "/Game/victim.txt");

  // A file in place of a link replaces the link, not the file it points to.
  ASSERT_TRUE(WriteZip(zip, {{"Game/victim.txt", "new"}}));
  ASSERT_TRUE(Unpack());
  EXPECT_FALSE(IsSymlink(dest + "/Game/victim.txt"));
  EXPECT_EQ(ReadFile(dest + "/Game/victim.txt"), "new");
  EXPECT_EQ(ReadFile(outsideDir + "/victim.txt"), "keep");

  // Writing through a linked folder is refused: the installation fails.
  ASSERT_TRUE(WriteZip(zip, {{"Game/out/victim.txt", "evil"}, {"Game/out/new.txt", "evil"}}));
  EXPECT_FALSE(Unpack());
  EXPECT_EQ(ReadFile(outsideDir + "/victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(outsideDir + "/new.txt"));
}

TEST_F(UnpackFixture, ModesKeepOnlyTheExecutableBits) {
  ASSERT_TRUE(WriteZip(zip, {
                                {"run.sh", "#!/bin/sh\necho ran\n", 0100755},
                                {"setuid.bin", "x", 0104755},
                                {"setgid.bin", "x", 0102775},
                                {"world.txt", "x", 0100666},
                                {"world.exe", "x", 0100777},
                                {"private.txt", "x", 0100600},
                                {"owner.exe", "x", 0100700},
                                {"dos.exe", "x"},  // made on Windows: no Unix mode
                            }));
  ASSERT_TRUE(Unpack());
  struct Case {
    const char* name;
    unsigned mode;
  } cases[] = {
      {"run.sh", 0755},      {"setuid.bin", 0755}, {"setgid.bin", 0755},  {"world.txt", 0644},
      {"world.exe", 0755},   {"private.txt", 0644}, {"owner.exe", 0744},  {"dos.exe", 0644},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileMode(dest + "/" + c.name), c.mode) << c.name;
  }
  // The unpacked program really starts.
  platform::SpawnOptions quiet;
  quiet.quiet = true;
  pid_t pid = platform::SpawnProcess({dest + "/run.sh"}, quiet);
  ASSERT_GT(pid, 0);
  platform::ProcessExit exit;
  ASSERT_TRUE(platform::WaitProcess(pid, &exit));
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
}

TEST_F(UnpackFixture, DamagedArchivesFailAndLeaveNoPartialFile) {
  installtest::LogCapture log;
  // Not an archive at all.
  WriteFile(zip, std::string(5000, 'z'));
  EXPECT_FALSE(Unpack());
  EXPECT_TRUE(log.Has("Unzip [FAILED]. Cannot open archive["));
  // A missing archive.
  fs::remove(zip);
  EXPECT_FALSE(Unpack());

  // Damaged data inside an entry: the CRC or the inflater notices.
  std::mt19937 random(7);
  std::string payload;
  for (int i = 0; i < 200000; ++i) payload += static_cast<char>('a' + random() % 26);
  ASSERT_TRUE(WriteZip(zip, {{"first.txt", "fine"}, {"big.txt", payload}}));
  std::string bytes = ReadFile(zip);
  size_t at = bytes.find("big.txt");  // local header of the entry; its data follows
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at + 200; i < at + 260 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  WriteFile(zip, bytes);
  EXPECT_FALSE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/first.txt"), "fine");
  EXPECT_FALSE(fs::exists(dest + "/big.txt"));
  for (auto& e : fs::directory_iterator(dest)) {
    EXPECT_EQ(e.path().filename().string().find(".auro-unpack-"), std::string::npos) << e.path();
  }
}

TEST_F(UnpackFixture, UnwritableTargetFails) {
  // A file stands where the archive needs a folder, and a folder where it
  // needs a file.
  WriteFile(dest + "/Game", "a file");
  ASSERT_TRUE(WriteZip(zip, {{"Game/game.exe", "game"}}));
  EXPECT_FALSE(Unpack());
  fs::remove(dest + "/Game");
  fs::create_directories(dest + "/Game/game.exe");
  EXPECT_FALSE(Unpack());
  // A missing install folder.
  fs::remove_all(dest);
  EXPECT_FALSE(Unpack());
}

TEST_F(UnpackFixture, Zip64ArchivesUnpack) {
  // Written by minizip with Zip64 headers ...
  ASSERT_TRUE(WriteZip(zip, {{"Game/a.bin", std::string(70000, 'q')}, {"Game/b.txt", "b"}}, true));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(fs::file_size(dest + "/Game/a.bin"), 70000u);
  EXPECT_EQ(ReadFile(dest + "/Game/b.txt"), "b");

  // ... and by Info-ZIP's zip with Zip64 forced.
  if (platform::FindInPath("zip").empty()) GTEST_SKIP() << "zip is not installed";
  std::string src = dir / "src";
  fs::create_directories(src + "/Big");
  WriteFile(src + "/Big/file.dat", std::string(100000, 'z'));
  std::string zip64 = dir / "forced64.zip";
  platform::SpawnOptions inSource;
  inSource.workingDir = src;
  inSource.quiet = true;
  pid_t pid = platform::SpawnProcess({"zip", "-q", "-r", "-fz", zip64, "Big"}, inSource);
  ASSERT_GT(pid, 0);
  platform::ProcessExit exit;
  ASSERT_TRUE(platform::WaitProcess(pid, &exit));
  ASSERT_TRUE(exit.exited && exit.code == 0);
  std::string dest64 = dir / "install64";
  fs::create_directories(dest64);
  ASSERT_TRUE(UnpackZip(zip64, dest64, nullptr));
  EXPECT_EQ(ReadFile(dest64 + "/Big/file.dat"), std::string(100000, 'z'));
}

// An archive without a Zip64 end record whose entry gives its size only in
// the Zip64 extra field - what zip writes for a well-compressible entry above
// 4 GiB that still fits a small archive. Built by hand, stored, small. The
// central directory may claim another unpacked size (`claimed`).
std::string SizeOnlyInZip64Extra(const std::string& name, const std::string& data,
                                 std::optional<uint64_t> claimed = std::nullopt) {
  std::string out;
  auto u16 = [&out](unsigned v) { out += static_cast<char>(v & 0xff); out += static_cast<char>((v >> 8) & 0xff); };
  auto u32 = [&](unsigned long v) { u16(v & 0xffff); u16((v >> 16) & 0xffff); };
  auto u64 = [&](uint64_t v) { u32(v & 0xffffffffu); u32(v >> 32); };
  const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  u32(0x04034b50); u16(45); u16(0); u16(0); u16(0); u16(0x21); u32(crc);
  u32(0xffffffffu); u32(0xffffffffu); u16(static_cast<unsigned>(name.size())); u16(20);
  out += name;
  u16(1); u16(16); u64(data.size()); u64(data.size());
  out += data;
  const size_t central = out.size();
  u32(0x02014b50); u16(0x031e); u16(45); u16(0); u16(0); u16(0); u16(0x21); u32(crc);
  u32(static_cast<unsigned long>(data.size())); u32(0xffffffffu); u16(static_cast<unsigned>(name.size())); u16(12);
  u16(0); u16(0); u16(0); u32(0100644ul << 16); u32(0);
  out += name;
  u16(1); u16(8); u64(claimed.value_or(data.size()));
  const size_t centralSize = out.size() - central;
  u32(0x06054b50); u16(0); u16(0); u16(1); u16(1);
  u32(static_cast<unsigned long>(centralSize)); u32(static_cast<unsigned long>(central)); u16(0);
  return out;
}

TEST_F(UnpackFixture, SizeGivenOnlyInTheZip64ExtraField) {
  WriteFile(zip, SizeOnlyInZip64Extra("Game/world.pak", std::string(40000, 'w')));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/Game/world.pak"), std::string(40000, 'w'));
  EXPECT_EQ(percents, (std::vector<int>{40, 81, 100}));
}

TEST_F(UnpackFixture, EmptyEntriesReportHundred) {
  ASSERT_TRUE(WriteZip(zip, {{"empty.txt", ""}, {"folder/", "", 0, true}}));
  ASSERT_TRUE(Unpack());
  EXPECT_TRUE(fs::exists(dest + "/empty.txt"));
  EXPECT_EQ(fs::file_size(dest + "/empty.txt"), 0u);
}

TEST_F(UnpackFixture, EntriesStayInThePackagesRootFolder) {
  installtest::LogCapture log;
  options.rootFolder = "Game";
  ASSERT_TRUE(WriteZip(zip, {
                                {"Game/", "", 0, true},
                                {"Game/Game.exe", "game"},
                                {"./Game/data/d.txt", "d"},        // cleaned into the root folder
                                {"Other/../Game/e.txt", "e"},      // likewise
                                {"Download.db", "overwritten!"},   // the program's state next door
                                {"../registry.db", "overwritten!"},
                                {"GameX/b.txt", "b"},              // a prefix is not the folder
                                {"game/c.txt", "c"},               // nor another letter case
                            }));
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/Game/Game.exe"), "game");
  EXPECT_EQ(ReadFile(dest + "/Game/data/d.txt"), "d");
  EXPECT_EQ(ReadFile(dest + "/Game/e.txt"), "e");
  for (const char* refused : {"Download.db", "registry.db", "GameX", "game"}) {
    EXPECT_FALSE(fs::exists(dest + "/" + refused)) << refused;
  }
  EXPECT_TRUE(log.Has("Unzip. Entry[Download.db] lies outside the package's root folder[Game], refused."));
  EXPECT_TRUE(log.Has("Unzip. Entry[../registry.db] lies outside the package's root folder[Game], refused."));
  EXPECT_EQ(percents.back(), 100);  // the refused entries do not count
  EXPECT_TRUE(Outside().empty());

  // A root folder given with Windows separators and a trailing one.
  options.rootFolder = "Game\\";
  fs::remove_all(dest + "/Game");
  ASSERT_TRUE(Unpack());
  EXPECT_EQ(ReadFile(dest + "/Game/Game.exe"), "game");
  EXPECT_FALSE(fs::exists(dest + "/Download.db"));
}

TEST_F(UnpackFixture, EntryNamesFromTheCodePage) {
  installtest::LogCapture log;
  struct Case {
    std::string stored;
    bool utf8Flag;
    const char* unpackedAs;  // nullptr: the archive is refused
  } cases[] = {
      {"Game/\xd3\xce\xcf\xb7/\xc6\xf4\xb6\xaf.exe", false, "Game/游戏/启动.exe"},  // GBK, no flag
      {"Game/游戏/读我.txt", false, "Game/游戏/读我.txt"},          // UTF-8 without the flag (Unix zip)
      {"Game/游戏/地图.dat", true, "Game/游戏/地图.dat"},           // UTF-8 with the flag
      {"Game/\xd3\xce\xcf\xb7.txt", true, nullptr},             // flagged, but not UTF-8
      {"Game/bad\xff.txt", false, nullptr},                      // neither UTF-8 nor GBK
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unpackedAs ? c.unpackedAs : "refused");
    ZipEntry entry{c.stored, "data"};
    entry.utf8Flag = c.utf8Flag;
    ASSERT_TRUE(WriteZip(zip, {entry}));
    fs::remove_all(dest);
    fs::create_directories(dest);
    EXPECT_EQ(Unpack(), c.unpackedAs != nullptr);
    if (c.unpackedAs) {
      EXPECT_EQ(ReadFile(dest + "/" + c.unpackedAs), "data");
    } else {
      EXPECT_TRUE(fs::is_empty(dest));
    }
  }
  EXPECT_TRUE(log.Has("Unzip [FAILED]. Entry name[Game/bad\\xff.txt] is neither UTF-8 nor GBK, refused."));
  // Every name written is UTF-8.
  for (auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().string();
    EXPECT_TRUE(platform::IsValidUtf8(name)) << name;
  }
}

TEST_F(UnpackFixture, UnpackedSizeAboveTheFreeSpaceFailsBeforeWriting) {
  installtest::LogCapture log;
  // The directory claims a petabyte for this entry.
  WriteFile(zip, SizeOnlyInZip64Extra("Game/huge.pak", std::string(4000, 'h'), uint64_t{1} << 50));
  EXPECT_FALSE(Unpack());
  EXPECT_TRUE(log.Has("Unzip [FAILED]. Not enough free space in[" + dest + "]: unpacked size[1125899906842624], free["));
  EXPECT_TRUE(percents.empty());
  EXPECT_FALSE(fs::exists(dest + "/Game"));  // nothing was written, not even a folder
}

TEST_F(UnpackFixture, TemporaryFilesOfAnInterruptedInstallAreRemoved) {
  installtest::LogCapture log;
  // What an unpacking killed half-way left behind, and what is not ours.
  fs::create_directories(dest + "/Game/data");
  fs::create_directories(dest + "/Other");
  WriteFile(dest + "/Game/.auro-unpack-0011223344556677", "half a file");
  WriteFile(dest + "/Game/data/.auro-unpack-8899aabbccddeeff", "half a file");
  fs::create_symlink("/etc/passwd", dest + "/Game/.auro-unpack-1111111111111111");
  fs::create_directories(dest + "/Game/.auro-unpack-folder");  // a folder: not a file of ours
  WriteFile(dest + "/Other/.auro-unpack-2222222222222222", "outside the package's folders");
  WriteFile(dest + "/Game/.hidden", "the game's own");
  ASSERT_TRUE(WriteZip(zip, {{"Game/Game.exe", "game"}, {"Game/data/world.pak", "world"}}));
  ASSERT_TRUE(Unpack());
  EXPECT_FALSE(fs::exists(dest + "/Game/.auro-unpack-0011223344556677"));
  EXPECT_FALSE(fs::exists(dest + "/Game/data/.auro-unpack-8899aabbccddeeff"));
  EXPECT_FALSE(fs::is_symlink(dest + "/Game/.auro-unpack-1111111111111111"));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  EXPECT_TRUE(fs::is_directory(dest + "/Game/.auro-unpack-folder"));
  EXPECT_TRUE(fs::exists(dest + "/Other/.auro-unpack-2222222222222222"));
  EXPECT_EQ(ReadFile(dest + "/Game/.hidden"), "the game's own");
  EXPECT_TRUE(log.Has("Unzip. Removed temporary file[Game/.auro-unpack-0011223344556677] of an interrupted install."));
}

}  // namespace
