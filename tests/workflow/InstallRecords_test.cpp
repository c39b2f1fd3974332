/*
 * Tests three install-side pieces. An InstallEdition built from an EditionProfile must copy the
 * selected game's values. The statistics half of CStatLaunchHost must send its reports as UDP
 * datagrams to the server set on the reporter. CQueuedInstallSink must carry the installer
 * thread's progress and done messages onto a UI message queue in the order they were sent.
 */
#include "workflow/InstallRecords.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/PlainUiServices.h"
#include "install/PackageInstaller.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"
#include "workflow/QueuedInstallSink.h"
#include "workflow/StatLaunchHost.h"

namespace {

// Game 3000 is both set and selected, so the edition must carry that game's strings exactly as the
// profile gives them.
TEST(InstallRecords, EditionValuesAreCopied) {
  EditionProfile profile;
  profile.SetGameId(3000);
  profile.Select(3000);
  InstallEdition edition = InstallEditionFrom(profile);
  EXPECT_EQ(edition.gameId, 3000);
  EXPECT_EQ(edition.clientLaunchArgument, "-LoadBexaLanch");
  EXPECT_EQ(edition.shortcutName, "Bexa极速下载器.lnk");
  EXPECT_EQ(edition.executableName, "BexaDownloader.exe");
  EXPECT_EQ(edition.clientPath, "../../ZuDera.exe");
}

// The statistics half of the launch host reaches the reporter's server.
TEST(InstallRecords, StatLaunchHostSendsTheReporterMessages) {
  // Binding to loopback with port 0 lets the kernel pick a free port, so parallel runs do not
  // collide.
  int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // getsockname writes the chosen port back into addr; without it sin_port would still be 0 and
  // the reporter would send nowhere.
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  CStatReporter reporter("00-11-22-33-44-55");
  reporter.SetServerAddress("127.0.0.1");
  reporter.SetServerPort(ntohs(addr.sin_port));
  // Only the status and exit calls are stubbed, so both reports go through CStatLaunchHost's own
  // reporting code.
  struct Host : CStatLaunchHost {
    using CStatLaunchHost::CStatLaunchHost;
    void SetInstallStatus(bool) override {}
    void RequestMainExit() override {}
  } host(reporter);
  // Two reports are made, so two datagrams are expected, in this order.
  host.ReportShortcut(4000, 1, 0, "/d/Game/Game.exe");
  host.ReportGameStart(4000);

  std::vector<std::string> texts;
  // poll waits up to 30 s for each datagram. The first 8 bytes are skipped as a header and are not
  // checked, so only the text after them is compared.
  for (int i = 0; i < 2; ++i) {
    pollfd p{sock, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1);
    char buf[2048];
    ssize_t n = ::recv(sock, buf, sizeof buf, 0);
    ASSERT_GT(n, 8);
    texts.emplace_back(buf + 8, static_cast<size_t>(n) - 8);
  }
  ::close(sock);
  // rfind with position 0 matches only at the start, so this is a prefix check: event 1011, game
  // 4000, then the created flag and the third argument.
  EXPECT_EQ(texts[0].rfind("f1=[1011],f2=[4000],f3=[1],f4=[0],", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("/d/Game/Game.exe"), std::string::npos);
  EXPECT_EQ(texts[1].rfind("f1=[1010],f2=[4000],", 0), 0u) << texts[1];
}

// The unpacking thread's messages arrive on the UI thread's queue in order.
TEST(InstallRecords, QueuedSinkPostsTheStatusBarMessages) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "GameDownload");
  // The package holds one 40000-byte entry, which gives the progress steps below something to
  // count.
  ASSERT_TRUE(installtest::WriteZip(dir / "GameDownload/AuroGame.zip", {{"Game/Game.exe", std::string(40000, 'g')}}));
  GameInfo game;
  game.GameID = 4000;
  game.GameFileName = "AuroGame.zip";
  InstallEdition edition;
  edition.gameId = 4000;

  app::PlainMessageQueue queue;
  CQueuedInstallSink sink(queue);
  CPackageInstaller installer(sink);
  installer.Install(dir / "GameDownload", game, edition);
  std::vector<std::pair<unsigned, int64_t>> seen;
  // The loop stops at the done message. The limit of 100 stops a runaway stream, and PumpOnce's 60
  // s timeout turns a missing message into a failure.
  for (int i = 0; i < 100 && (seen.empty() || seen.back().first != WM_STATUS_INSTALL_DONE); ++i) {
    std::optional<app::UiMessage> message = queue.PumpOnce(60000);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->lParam, 0);
    seen.emplace_back(message->id, message->wParam);
  }
  // The installer is joined only after its messages are drained.
  installer.Wait();
  const unsigned P = WM_STATUS_INSTALL_PROGRESS;
  // Progress comes as the wParam of each message, and lParam is always 0. The run ends with the
  // done message, whose wParam of 1 follows two reports of 100.
  EXPECT_EQ(seen, (std::vector<std::pair<unsigned, int64_t>>{
                      {P, 0}, {P, 40}, {P, 81}, {P, 100}, {P, 100}, {WM_STATUS_INSTALL_DONE, 1}}));
}

}  // namespace
