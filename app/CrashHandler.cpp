/*
 * Installs a fatal-signal handler that writes a plain-text crash report and then lets the process
 * die of the original signal. InstallCrashHandler builds the report path into fixed buffers,
 * preloads the backtrace machinery, sets up an alternate signal stack and registers OnFatalSignal.
 * On a fault, WriteReport uses only fixed storage and direct file-descriptor calls (open, write,
 * read, backtrace_symbols_fd) to record the signal, code, address, pid, backtrace and the process
 * memory map.
 */
#include "app/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Capacity of each path buffer, including the terminating NUL; Append refuses anything longer.
constexpr size_t kPathChars = 4096;
// The handler runs on this separate stack, so it can still run when the fault was a stack
// overflow.
constexpr size_t kAltStackSize = 64 * 1024;

// Fixed storage: nothing is allocated once the process is failing.
char g_reportPath[kPathChars];
// The report's folder on its own, kept so the handler can create it if it is missing.
char g_folder[kPathChars];
alignas(16) char g_altStack[kAltStackSize];
// Set by the first handler call; a fault that comes while the report is being written skips the
// report and goes straight to dying.
volatile sig_atomic_t g_inHandler = 0;

// Loops over partial writes and retries after EINTR; any other error or a zero-byte write drops
// the rest of the text.
void WriteText(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Unsigned number in `base` into `buf` (async-signal-safe).
void WriteNumber(int fd, unsigned long long v, unsigned base, const char* prefix) {
  // Digits are filled from the end of the buffer backwards, e.g. 255 in base 16 becomes "ff" and 0
  // becomes "0".
  char buf[32];
  size_t i = sizeof buf;
  buf[--i] = '\0';
  do {
    const unsigned d = static_cast<unsigned>(v % base);
    buf[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= base;
  } while (v && i > 0);
  WriteText(fd, prefix);
  WriteText(fd, buf + i);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Copies the file in 4096-byte chunks; a failed open copies nothing, and a failed write ends the
// copy early.
void CopyFile(int out, const char* path) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(in);
        return;
      }
      done += w;
    }
  }
  ::close(in);
}

void WriteReport(int sig, siginfo_t* info) {
  // O_TRUNC makes each crash replace the report of an earlier one.
  int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT && g_folder[0]) {
    ::mkdir(g_folder, 0755);
    fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd < 0) return;
  WriteText(fd, "Varnel crash report\n");
  WriteNumber(fd, static_cast<unsigned long long>(sig), 10, "signal: ");
  WriteText(fd, " (");
  WriteText(fd, SignalName(sig));
  WriteText(fd, ")\n");
  if (info) {
    WriteNumber(fd, static_cast<unsigned long long>(info->si_code), 10, "code: ");
    WriteText(fd, "\n");
    WriteNumber(fd, reinterpret_cast<unsigned long long>(info->si_addr), 16, "address: 0x");
    WriteText(fd, "\n");
  }
  WriteNumber(fd, static_cast<unsigned long long>(::getpid()), 10, "pid: ");
  WriteText(fd, "\n\nbacktrace:\n");
  void* frames[64];
  // At most 64 frames; backtrace_symbols_fd writes the symbols straight to the descriptor.
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  WriteText(fd, "\nmaps:\n");
  CopyFile(fd, "/proc/self/maps");
  ::fsync(fd);
  ::close(fd);
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (!g_inHandler) {
    g_inHandler = 1;
    WriteReport(sig, info);
  }
  // Die of the signal as if no one had caught it.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// Bounded concatenation: false, with dst unchanged, when the result plus its NUL would exceed
// kPathChars.
bool Append(char* dst, const char* text) {
  const size_t have = std::strlen(dst);
  const size_t add = std::strlen(text);
  if (have + add + 1 > kPathChars) return false;
  std::memcpy(dst + have, text, add + 1);
  return true;
}

}  // namespace

bool InstallCrashHandler(const std::string& folder) {
  g_reportPath[0] = '\0';
  g_folder[0] = '\0';
  if (!folder.empty()) {
    // A folder too long for either buffer clears both, so the report falls back to the working
    // folder.
    if (!Append(g_folder, folder.c_str()) || !Append(g_reportPath, folder.c_str()) ||
        !Append(g_reportPath, "/")) {
      g_reportPath[0] = g_folder[0] = '\0';
    }
  }
  // For example, folder "/data/log" gives "/data/log/Varnel.dmp", and an empty folder gives
  // "Varnel.dmp".
  if (!Append(g_reportPath, "Varnel") || !Append(g_reportPath, ".dmp")) return false;

  // backtrace() loads its unwinder on first use; do that now, not in the handler.
  void* warm[2];
  ::backtrace(warm, 2);

  stack_t stack{};
  stack.ss_sp = g_altStack;
  stack.ss_size = sizeof g_altStack;
  stack.ss_flags = 0;
  // The alternate stack is set for the calling thread only, which is why this should run early on
  // the main thread.
  if (::sigaltstack(&stack, nullptr) != 0) return false;

  struct sigaction action{};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  bool ok = true;
  // sigaction runs before `&& ok`, so every signal is still registered after a failure; the result
  // is false if any one failed.
  for (int sig : kFatalSignals) ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
  return ok;
}

std::string CrashReportPath() { return g_reportPath; }
