// Figures of the window, started by hand (bench/window.sh): time from the
// window's construction to its first paint and to the page's first paint,
// memory (PSS of the program and the web engine's helper processes) with the
// page loaded, CPU use while idle, and the longest stall of the UI thread
// while the game list's origin does not answer. Network traffic stays on
// 127.0.0.1.
#include <QApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/EditionProfile.h"
#include "app/PlainUiServices.h"
#include "engine/facade/P2SPFacade.h"
#include "gamelist/GameInfo.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/support/UiDoubles.h"
#include "ui/VarnelDlg.h"
#include "ui/WebView.h"
#include "workflow/StatusWnd.h"
#include "ui/QtMessageQueue.h"

namespace {

const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Auro</title>"
    "<style>body{margin:0;font-family:sans-serif;background:linear-gradient(#eef5f9,#dce9f1)}"
    "h1{color:#1b6e9e;margin:24px}p{margin:0 24px;color:#24506b}</style></head><body>"
    "<h1>Auro 新闻</h1><p>服务器维护公告与活动信息。</p></body></html>";

// Pids of the processes below `root`.
std::vector<int> Descendants(int root) {
  std::vector<int> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
      const int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text;
      std::getline(stat, text);
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state;
      int ppid;
      rest >> state >> ppid;
      if (ppid == out[i]) out.push_back(pid);
    }
    closedir(proc);
  }
  return out;
}

long PssKiB(int pid) {
  // The first line names the range; the sums follow as "Key: value kB".
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

long CpuTicks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    rest >> field;
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long TreeCpuTicks() {
  long sum = 0;
  for (int pid : Descendants(getpid())) sum += CpuTicks(pid);
  return sum;
}

// Lets the event loop run for `ms` without spinning (an idle figure must not
// count the bench's own polling).
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class FirstPaint : public QObject {
 public:
  FirstPaint(QElapsedTimer& clock, qint64& at) : clock_(clock), at_(at) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && at_ < 0) at_ = clock_.elapsed();
    return false;
  }

 private:
  QElapsedTimer& clock_;
  qint64& at_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  const std::string root = std::filesystem::temp_directory_path() / ("auro-window-bench-" +
                                                                     std::to_string(getpid()));
  std::filesystem::create_directories(root + "/machine");
  setenv("AURO_MACHINE_ROOT", (root + "/machine").c_str(), 1);

  testsupport::HttpTestOrigin page(kPage);
  testsupport::HttpTestOrigin stalled("<Root/>");
  stalled.AddFault({.kind = testsupport::OriginFault::kStall, .afterBytes = 0});

  CDownloadDb db;
  db.OpenDatabase(root + "/");
  GameInfo game;
  EditionProfile edition;
  edition.SetGameId(kEditionGameId);
  edition.Select(kEditionGameId);
  CP2SPFacade facade(db, game);
  facade.SetLogFolder(root + "/");
  facade.InitEngine();
  CStatReporter stats("");
  testsupport::RecordingMessageBox boxes;
  testsupport::PresetFolderChooser folders;

  QElapsedTimer clock;
  clock.start();
  qint64 windowPaint = -1, pagePaint = -1, pageLoaded = -1;
  FirstPaint windowFilter(clock, windowPaint), pageFilter(clock, pagePaint);
  MainWindowDeps deps{facade, db, stats, game, edition, boxes, folders, true,
                      page.Url("/news.html")};
  CVarnelDlg window(deps);
  if (!window.Create()) return 1;
  window.installEventFilter(&windowFilter);
  qint64 webViewMade = -1;
  window.OnWebViewReady([&](CWebView& view) {
    webViewMade = clock.elapsed();
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { pageLoaded = clock.elapsed(); });
  });
  window.SetGameListUrlOverride(stalled.Url("/GameList.xml"));
  window.InitDialog();
  window.show();
  const qint64 created = clock.elapsed();
  // Wakes the waiting loop below now and then, so its deadline is seen.
  QTimer tick;
  tick.start(5);
  while ((windowPaint < 0 || pageLoaded < 0 || pagePaint < 0) && clock.elapsed() < 20000) {
    if (QWidget* proxy = window.WebView() ? window.WebView()->focusProxy() : nullptr; proxy && pagePaint < 0) {
      proxy->installEventFilter(&pageFilter);
    }
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  tick.stop();
  std::printf("window created and shown: %lld ms\n", static_cast<long long>(created));
  std::printf("first paint of the window: %lld ms\n", static_cast<long long>(windowPaint));
  std::printf("web view made: %lld ms\n", static_cast<long long>(webViewMade));
  std::printf("page loaded: %lld ms; first paint of the page: %lld ms\n",
              static_cast<long long>(pageLoaded), static_cast<long long>(pagePaint));

  Wait(2000);
  // Where the window is at this point: the list is still being fetched.
  std::printf("status while the game-list origin stalls: %d\n", window.Bar().Status());
  long pss = 0;
  const auto pids = Descendants(getpid());
  for (int pid : pids) pss += PssKiB(pid);
  std::printf("PSS with the page loaded: %.1f MiB (%zu processes)\n", pss / 1024.0, pids.size());

  // Idle: only the one-second tick runs. The game list's origin holds the
  // request without answering, so the fetch is still running.
  const long hz = sysconf(_SC_CLK_TCK);
  const long before = TreeCpuTicks();
  Wait(10000);
  const long after = TreeCpuTicks();
  std::printf("idle CPU over 10 s: %.2f %% of one core (%ld ticks at %ld/s, all processes)\n",
              100.0 * (after - before) / (10.0 * hz), after - before, hz);

  // The UI thread keeps answering while the origin stalls.
  qint64 longestGap = 0;
  QElapsedTimer gap;
  gap.start();
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, gap.restart());
  });
  probe.start(50);
  Wait(5000);
  probe.stop();
  std::printf("longest UI-thread gap over 5 s with a stalled game-list origin: %lld ms "
              "(50 ms probe)\n", static_cast<long long>(longestGap));
  stalled.ReleaseStalls();
  window.Queue().Close();
  std::filesystem::remove_all(root);
  return 0;
}
