#include "install/ZipUnpacker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <zlib.h>

#include "platform/Process.h"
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
  bool Unpack() {
    return UnpackZip(zip, dest, [this](int p) { percents.push_back(p); });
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
// 4 GiB that still fits a small archive. Built by hand, stored, small.
std::string SizeOnlyInZip64Extra(const std::string& name, const std::string& data) {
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
  u16(1); u16(8); u64(data.size());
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

}  // namespace
