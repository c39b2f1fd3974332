#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "engine/WriteLog.h"
#include "tests/support/TempDir.h"

namespace {

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%y-%m-%d", &local);
  return date;
}

TEST(EngineLog, FileNamesLineFormatAndCut) {
  testsupport::TempDir dir;
  std::string prefix = dir / "Vezodarora";
  std::string first = prefix + Today() + "_0.txt";
  testsupport::WriteFile(first, "left by an earlier run\r\n");
  {
    engine::CWriteLog log(prefix + "/");  // a trailing separator is dropped
    EXPECT_EQ(log.currentFile(), first);
    engine::LogPrintf(&log, 42, "TaskId[%d] Code[%d]", 100, 0);
    engine::LogPrintf(&log, 7, "%s", std::string(300, 'x').c_str());
    log.writeLine("releaseFileManager\n", 12345);
  }
  std::string text = testsupport::ReadFile(first);
  EXPECT_EQ(text.find("earlier run"), std::string::npos);
  std::regex line1(R"(^time= {8}\d\d:\d\d:\d\d; Line=   42 \*\*\*\*\*TaskId\[100\] Code\[0\]\r\n)");
  EXPECT_TRUE(std::regex_search(text, line1)) << text;
  EXPECT_NE(text.find("Line=    7 *****" + std::string(250, 'x') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Line=12345 *****releaseFileManager\r\n"), std::string::npos);
}

// The file stays open between lines; lines still land where the name says
// when the folder appears late or the file is removed while the log runs.
TEST(EngineLog, LinesFollowTheFileName) {
  testsupport::TempDir dir;
  std::string prefix = dir / "late/Vezodarora";
  std::string file = prefix + Today() + "_0.txt";
  engine::CWriteLog log(prefix);
  engine::LogPrintf(&log, 1, "dropped: no folder yet");
  std::filesystem::create_directories(dir / "late");
  engine::LogPrintf(&log, 2, "first kept");
  EXPECT_NE(testsupport::ReadFile(file).find("first kept\r\n"), std::string::npos);
  std::filesystem::remove(file);  // another run of the same day starts afresh
  // The log looks at its file's name once a second: bounded wait for that.
  for (int i = 0; i < 300 && !std::filesystem::exists(file); ++i) {
    engine::LogPrintf(&log, 3, "after removal");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string text = testsupport::ReadFile(file);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("after removal\r\n"), std::string::npos);
}

TEST(EngineLog, NoLogNoLine) {
  engine::LogPrintf(nullptr, 1, "nothing %d", 1);  // must not crash
}

}  // namespace
