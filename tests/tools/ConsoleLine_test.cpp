// The live line of the console programs on a real pseudo-terminal: it fits
// the width at 80 and 40 columns (and after a resize), is redrawn in place,
// and leaves a clean last line after the result and after Ctrl-C.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/LiveLine.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"
#include "tests/tools/PtyScreen.h"

namespace {

using testsupport::HttpTestOrigin;

const std::string kAuroGet = std::string(AURO_BIN_DIR) + "/auro-get";

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The last line that holds anything.
std::string LastText(const std::vector<std::string>& lines) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty()) return *it;
  return "";
}

TEST(ConsoleLine, WideTextIsCutToTheTerminal) {
  for (int columns : {80, 40, 11}) {
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    FILE* out = ::fdopen(slave, "w");
    ASSERT_NE(out, nullptr);
    {
      platform::LiveLine live(out);
      ASSERT_TRUE(live.IsTerminal());
      live.Show("正在下载... [############............] 50%  12.00MiB/24.00MiB  速度: 1.00MiB/s, 进度: 50%");
      live.Show("正在下载... [##############..........] 58%");
      live.PrintAbove("[提示] 请等待安装完成!");
    }
    std::fclose(out);
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    ::close(master);
    ptytest::Screen screen(columns);
    screen.Feed(bytes);
    EXPECT_TRUE(screen.Wrapped().empty()) << columns << ": " << screen.Wrapped().front();
    const auto lines = screen.Lines();
    // The message sits on a line of its own; the live line was removed at
    // the end and left nothing behind.
    EXPECT_EQ(lines.front().rfind("[提示]", 0), 0u) << Joined(lines);
    EXPECT_EQ(lines.back(), "") << columns;
    EXPECT_EQ(Joined(lines).find("正在下载"), std::string::npos) << Joined(lines);
  }
}

class AuroGetOnTerminal : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  std::string body_ = std::string(1536 * 1024, 'a');
};

TEST_F(AuroGetOnTerminal, LiveLineFitsAndEndsClean) {
  for (int columns : {80, 40}) {
    HttpTestOrigin origin(body_);
    origin.SetRate(768 * 1024);  // two seconds: several redraws
    const std::string target = dir_ / ("game" + std::to_string(columns) + ".bin");
    ptytest::PtyChild child({kAuroGet, origin.Url(), target}, columns, {"TMPDIR=" + dir_.path()});
    ASSERT_TRUE(child.ok());
    std::string bytes;
    const int code = child.Finish(bytes, 60);
    EXPECT_EQ(code, 0) << bytes;
    ptytest::Screen screen(columns);
    screen.Feed(bytes);
    EXPECT_TRUE(screen.Wrapped().empty()) << columns << ": " << screen.Wrapped().front();
    const auto lines = screen.Lines();
    // Only the result is left: no live line, no broken pieces of one.
    const std::string text = Joined(lines);
    EXPECT_EQ(text.find("left"), std::string::npos) << text;
    EXPECT_NE(text.find("done: 1572864 bytes (1.50MiB)"), std::string::npos) << text;
    EXPECT_EQ(LastText(lines).rfind("fetched[", 0), 0u) << text;
    // The live line was drawn in place: carriage returns, not new lines.
    EXPECT_GT(std::count(bytes.begin(), bytes.end(), '\r'), 2) << columns;
  }
}

TEST_F(AuroGetOnTerminal, ResizeAndCtrlC) {
  HttpTestOrigin origin(body_);
  origin.SetRate(64 * 1024);  // long enough to resize and interrupt
  const std::string target = dir_ / "game.bin";
  ptytest::PtyChild child({kAuroGet, origin.Url(), target}, 40, {"TMPDIR=" + dir_.path()});
  ASSERT_TRUE(child.ok());
  std::string before;
  for (int i = 0; i < 100 && before.find("left") == std::string::npos; ++i) before += child.Read(100);
  ASSERT_NE(before.find("left"), std::string::npos) << before;
  ptytest::Screen wide(40);
  wide.Feed(before);
  EXPECT_TRUE(wide.Wrapped().empty());

  while (!child.Read(100).empty()) {
  }
  child.Resize(30);
  // The next draw notices the new width; everything after it is checked.
  std::string after;
  for (int i = 0; i < 12; ++i) after += child.Read(50);
  ASSERT_NE(after.find('\r'), std::string::npos) << "no redraw after the resize";
  after = after.substr(after.find('\r'));

  child.Type("\x03");
  const int code = child.Finish(after, 30);
  EXPECT_EQ(code, 130);
  ptytest::Screen narrow(30);
  narrow.Feed(after);
  EXPECT_TRUE(narrow.Wrapped().empty()) << narrow.Wrapped().front();
  const auto lines = narrow.Lines();
  const std::string text = Joined(lines);
  EXPECT_EQ(text.find("left"), std::string::npos) << text;
  EXPECT_NE(text.find("stopped at"), std::string::npos) << text;
}

}  // namespace
