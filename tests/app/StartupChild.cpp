// Test program for the start-up sequence and the crash handler. What it does
// comes from the environment:
//   AURO_CHILD_MODE    "startup" (default), "crash-raise", "crash-null",
//                      "crash-abort", "crash-thread-overflow" (a thread of
//                      ours runs out of stack)
//   AURO_CHILD_OUT     file that receives what the hooks saw, one per line
//   AURO_CHILD_READY   (startup) file made once the main window "runs"; the
//                      window then waits for an activation request
//   AURO_CHILD_DB_FAIL / AURO_CHILD_ENGINE_FAIL   make that step fail
//   AURO_CHILD_DUMP    (crash) folder handed to InstallCrashHandler
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/CrashHandler.h"
#include "app/Startup.h"
#include "platform/SignalStack.h"
#include "platform/SingleInstance.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Note(const std::string& line) {
  const std::string out = Env("AURO_CHILD_OUT");
  if (out.empty()) return;
  if (FILE* f = std::fopen(out.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

class NotingBox : public app::IMessageBox {
 public:
  void Show(const std::string& text, const std::string& title) override {
    Note("box " + title + ": " + text);
  }
};

// Recurses until the thread's stack is used up (the limit is never reached).
volatile int g_depthLimit = 1 << 30;
int Deeper(int depth) {
  if (depth == g_depthLimit) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + frame[0];
}

int Crash(const std::string& mode) {
  InstallCrashHandler(Env("AURO_CHILD_DUMP"));
  if (mode == "crash-raise") std::raise(SIGSEGV);
  if (mode == "crash-null") {
    volatile int* p = nullptr;
    *p = 1;
  }
  if (mode == "crash-abort") std::abort();
  if (mode == "crash-thread-overflow") {
    std::thread worker = platform::StartThread([] { Deeper(0); });
    worker.join();
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = Env("AURO_CHILD_MODE");
  if (mode.rfind("crash-", 0) == 0) return Crash(mode);

  NotingBox box;
  app::StartupHooks hooks;
  hooks.messageBox = &box;
  hooks.setEngineLogFolder = [](const std::string& folder) { Note("engine log folder " + folder); };
  hooks.setStatsVersion = [](const std::string& v) { Note("stats version " + v); };
  hooks.openDatabase = [] { return Env("AURO_CHILD_DB_FAIL").empty(); };
  hooks.initEngine = [] { return Env("AURO_CHILD_ENGINE_FAIL").empty(); };
  hooks.runMainWindow = [](const app::StartupValues& v, platform::SingleInstance& instance) {
    Note("main window autoDownload=" + std::to_string(v.autoDownload) + " xmlUrl=[" + v.xmlUrl +
         "] test=" + std::to_string(v.testMode) + " testMode=" + std::to_string(app::IsTestMode()));
    const std::string ready = Env("AURO_CHILD_READY");
    if (ready.empty()) return 0;
    if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
    // Wait (bounded) for a second instance to ask us to come forward.
    for (int i = 0; i < 6000; ++i) {
      if (instance.TakeActivationRequest()) {
        Note("activated");
        return 0;
      }
      usleep(10 * 1000);
    }
    return 9;
  };
  const app::StartupResult r = app::RunStartup(std::vector<std::string>(argv, argv + argc), hooks);
  return r.exitCode;
}
