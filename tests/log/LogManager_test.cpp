/*
 * Checks CLogManager, which formats printf-style messages into lines with a time stamp and a
 * bracketed prefix. It appends them to files named after the program, the day and a three-digit
 * index. The time comes from an injected LogClock, here FakeClock, so tests can move the day by
 * hand. Tests cover the exact line format, moving on when a file is full, restarting at index 000
 * on a new day, changing the folder, and lines from several threads staying whole.
 */
#include "log/LogManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// A clock the test moves by hand.
struct FakeClock {
  // tm_year counts from 1900 and tm_mon from zero, which is why these values match the year and
  // month in the expected file names.
  std::tm now{};
  FakeClock() {
    now.tm_year = 2014 - 1900;
    now.tm_mon = 9;
    now.tm_mday = 15;
    now.tm_yday = 287;
    now.tm_hour = 9;
    now.tm_min = 30;
    now.tm_sec = 1;
  }
  LogClock Clock() {
    // The callback copies now when it is called, so changes to now take effect on the next Log.
    return LogClock{[this](std::tm& out) {
      out = now;
      return true;
    }};
  }
};

TEST(LogManager, LineHasPrefixAndMessageAndGoesToDatedFile) {
  TempDir dir;
  FakeClock clock;
  CLogManager log(dir.path(), "AuroDownloader.exe", clock.Clock());
  log.Log("Start cmd line[%s]", "");
  log.Log("nTaskId[%d]", 100);

  const std::string file = dir / "AuroDownloader.exe_2014-10-15_000.log";
  const std::string text = ReadFile(file);
  // regex_match runs over the whole file, so the file must hold exactly these two lines and
  // nothing written before them.
  std::regex line(R"(\[2014-10-15 09:30:01\]\[LOG,\d{4,},\d{4}\]Start cmd line\[\]\n)"
                  R"(\[2014-10-15 09:30:01\]\[LOG,\d{4,},\d{4}\]nTaskId\[100\]\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(LogManager, RollsOverBySizeAndSkipsFullFiles) {
  TempDir dir;
  FakeClock clock;
  // A file of exactly 10 MiB found at start is left alone.
  const std::string first = dir / "a.exe_2014-10-15_000.log";
  // A file already at kMaxFileSize is not opened again, and the manager moves on to index 001.
  testsupport::WriteFile(first, std::string(CLogChannel::kMaxFileSize, 'x'));
  // A file just below the limit is appended to and passes it with the next line.
  const std::string second = dir / "a.exe_2014-10-15_001.log";
  // Five bytes short of the limit, this file still takes the next line whole; the line after that
  // starts the next file.
  testsupport::WriteFile(second, std::string(CLogChannel::kMaxFileSize - 5, 'y'));

  CLogManager log(dir.path(), "a.exe", clock.Clock());
  log.Log("passes the limit");
  EXPECT_EQ(log.CurrentFile(), second);
  log.Log("next file");
  EXPECT_EQ(log.CurrentFile(), dir / "a.exe_2014-10-15_002.log");

  // The full file found at start keeps its exact size.
  EXPECT_EQ(std::filesystem::file_size(first), static_cast<uintmax_t>(CLogChannel::kMaxFileSize));
  EXPECT_NE(ReadFile(second).find("passes the limit\n"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "a.exe_2014-10-15_002.log").find("next file\n"), std::string::npos);
}

TEST(LogManager, FirstLineAfterMidnightStartsIndexZeroOfNewDay) {
  TempDir dir;
  FakeClock clock;
  testsupport::WriteFile(dir / "a.exe_2014-10-15_000.log", std::string(CLogChannel::kMaxFileSize, 'x'));
  CLogManager log(dir.path(), "a.exe", clock.Clock());
  log.Log("late");
  EXPECT_EQ(log.CurrentFile(), dir / "a.exe_2014-10-15_001.log");

  // The day of month and the day of year move together, so either one shows a new day.
  clock.now.tm_mday = 16;
  clock.now.tm_yday = 288;
  clock.now.tm_hour = 0;
  log.Log("early");
  EXPECT_EQ(log.CurrentFile(), dir / "a.exe_2014-10-16_000.log");
  EXPECT_NE(ReadFile(dir / "a.exe_2014-10-16_000.log").find("early"), std::string::npos);
}

TEST(LogManager, SetLogPathMovesNewFilesAndMissingFolderGoesSilent) {
  TempDir dir;
  FakeClock clock;
  // The folder does not exist, so Log writes nothing and CurrentFile stays empty.
  CLogManager log(dir / "nowhere/deeper/", "a.exe", clock.Clock());
  log.Log("lost");  // folder does not exist: nothing written, no failure
  EXPECT_EQ(log.CurrentFile(), "");

  log.SetLogPath((dir.path() + "/").c_str());
  // SetLogPath adds log// to the given path, so a path ending in / gives /log//.
  EXPECT_EQ(log.LogFolder(), dir.path() + "/log//");
  log.Log("found");
  // The log subfolder holds the file afterwards, so SetLogPath or Log made it.
  EXPECT_TRUE(std::filesystem::exists(dir / "log/a.exe_2014-10-15_000.log"));

  log.SetLogPath(nullptr);  // ignored
  EXPECT_EQ(log.LogFolder(), dir.path() + "/log//");
}

TEST(LogManager, LinesFromManyThreadsNeverMix) {
  TempDir dir;
  FakeClock clock;
  CLogManager log(dir.path(), "a.exe", clock.Clock());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.Log("thread[%d] line[%d] %s", t, i, "payload");
    });
  }
  for (auto& th : threads) th.join();
  const std::string text = ReadFile(dir / "a.exe_2014-10-15_000.log");
  // Each line must match in full, so two messages mixed into one line fail.
  std::regex line(R"(\[[^\]]*\]\[LOG,\d+,\d{4}\]thread\[\d\] line\[\d+\] payload)");
  size_t count = 0, start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Every line, the last one included, must end in a newline.
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line));
    start = end + 1;
    ++count;
  }
  // 4 threads times 200 lines, all in index 000.
  EXPECT_EQ(count, 800u);
}

}  // namespace
