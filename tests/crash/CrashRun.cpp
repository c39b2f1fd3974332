/*
 * Records the file-system calls of a real workload under a preloaded recorder, then replays every
 * crash state the record allows and checks what a power cut could leave behind. ExploreDownload,
 * ExploreInstall and ExploreStores each run their workload once through Run with RecorderEnv, load
 * the record with LoadRecord, and pass a checking callback to ForEachCrashState. The callback
 * materialises each state into a fresh folder and either inspects the files directly or runs the
 * program again over them. Problems are collected in Report::faults, and Describe turns a report
 * into a summary line followed by up to twenty of them.
 */
#include "tests/crash/CrashRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/FileIndex.h"
#include "platform/RegistryStore.h"
#include "store/DownloadDb.h"
#include "tests/install/InstallTestSupport.h"
#include "tests/support/HttpTestOrigin.h"
#include "tests/support/TempDir.h"

// The process environment, which Run copies with a few entries filtered out.
extern char** environ;

namespace crashtest {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// Deterministic filler from an xorshift generator, so the same seed gives the same body in every
// run. The +1 keeps seed 0 from starting at an all-zero state, which xorshift would never leave.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::string body(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Only the low byte of each state goes into the body.
    body[i] = static_cast<char>(x);
  }
  return body;
}

// Runs a program with `extraEnv` added (LD_PRELOAD and the recorder's
// variables are never inherited, nor a variable `extraEnv` sets), its output
// into `output`. `stopWhen` is
// polled; when it says so the program gets SIGTERM. The exit status, or -1.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& output,
        const std::function<bool()>& stopWhen = {}, int timeoutSeconds = 120) {
  // True when `entry` names a variable that extraEnv sets. Comparing up to and including the '='
  // keeps FOO from matching FOOBAR.
  auto setHere = [&](const char* entry) {
    for (const std::string& extra : extraEnv) {
      size_t name = extra.find('=') + 1;
      if (std::strncmp(entry, extra.c_str(), name) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> env;
  // TMPDIR is dropped too, so a child has one only when extraEnv gives it.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "AURO_FSREC_", 11) != 0 &&
        std::strncmp(*e, "TMPDIR=", 7) != 0 && !setHere(*e))
      env.push_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv needs mutable char pointers, so the arguments are copied first; the env strings are
  // already owned by this function.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is opened on the output file, truncated, and stderr is pointed at the same file.
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path and does not search PATH.
  bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool stopped = false;
  // Polls every 10 ms without blocking, so the timeout and stopWhen are checked between polls.
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Death by a signal counts as -1, so a child stopped by the SIGTERM below yields a status only
    // if it catches the signal and exits.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    // Past the deadline the child is killed and reaped, so no zombie is left.
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    // SIGTERM is sent at most once; the loop then keeps waiting for the child to exit by itself.
    if (!stopped && stopWhen && stopWhen()) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> RecorderEnv(const Programs& programs, const std::string& root, const std::string& log) {
  // In a sanitized build the recorder comes before the sanitizer's runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Keeps any existing ASAN_OPTIONS and appends the two settings, adding a ':' only when something
  // came before.
  std::string options = std::string(asan && *asan ? asan : "") + (asan && *asan ? ":" : "");
  return {"LD_PRELOAD=" + programs.recorder, "AURO_FSREC_ROOT=" + root, "AURO_FSREC_LOG=" + log,
          "ASAN_OPTIONS=" + options + "verify_asan_link_order=0:detect_leaks=0"};
}

// A fresh, empty folder for the next state.
std::string Fresh(const std::string& folder) {
  // Errors from removal, such as the folder not existing yet, are ignored; create_directories
  // throws if the folder cannot be made.
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  return folder;
}

std::string Where(const char* what, const CrashState& state) {
  return std::string(what) + " state at op " + std::to_string(state.point) + " (" + state.label + "): ";
}

// Kinds 'S' and 'Y' are counted as sync calls.
void Count(Report& report, const std::vector<FsOp>& ops) {
  report.ops = ops.size();
  for (auto& op : ops) report.syncs += op.kind == 'S' || op.kind == 'Y';
}

// The index the engine would take over from a ".p2p" file of `size` bytes.
bool LoadIndex(const std::string& bytes, uint64_t size, engine::FileIndexInfo& index) {
  // A .p2p file is the body's bytes followed by a fixed-size index. Its length must be exactly
  // size plus kSize, and load must report the same file size.
  if (bytes.size() != size + engine::FileIndexInfo::kSize) return false;
  return index.load(reinterpret_cast<const uint8_t*>(bytes.data()) + size, engine::FileIndexInfo::kSize) ==
         static_cast<int64_t>(size);
}

// Bytes whose blocks were marked done in a synced index (or all of them once
// the whole file was synced): what a resume must not fetch again.
uint64_t SyncedDone(const CrashState& state, const std::string& body) {
  uint64_t done = 0;
  // Takes the larger of the two: the done bytes of a synced partial file, or the whole size when
  // the synced final file equals the body.
  for (const char* name : {"game.bin.p2p", "game.bin"}) {
    auto it = state.synced.find(name);
    if (it == state.synced.end()) continue;
    engine::FileIndexInfo index;
    if (it->second == body) done = std::max<uint64_t>(done, body.size());
    else if (LoadIndex(it->second, body.size(), index)) done = std::max(done, index.doneBytes());
  }
  return done;
}

// AURO_CRASH_KEEP=folder keeps a copy of every record there (for a look at it).
void KeepRecord(const std::string& log) {
  const char* keep = std::getenv("AURO_CRASH_KEEP");
  if (!keep || !*keep) return;
  std::error_code ec;
  fs::create_directories(keep, ec);
  // The copy is named after the record's parent folder with ".record" appended and replaces any
  // earlier copy. Errors are ignored.
  fs::copy_file(log, fs::path(keep) / fs::path(log).parent_path().filename().concat(".record"),
                fs::copy_options::overwrite_existing, ec);
}

// Reads the record (kept on request) into `ops` and counts it in `report`;
// false, with the fault noted, when there is none to explore.
bool LoadRecord(const std::string& log, Report& report, std::vector<FsOp>& ops) {
  KeepRecord(log);
  if (!ReadFsRecord(log, ops) || ops.empty()) {
    report.faults.push_back("the record cannot be read or is empty (is the recorder's path absolute?)");
    return false;
  }
  Count(report, ops);
  return true;
}

uint64_t FetchedLine(const std::string& output) {
  size_t at = output.rfind("fetched[");
  // Parses the number after the last "fetched[" in the output. A missing line gives UINT64_MAX,
  // which exceeds any allowed amount in the check below.
  return at == std::string::npos ? UINT64_MAX : std::stoull(output.substr(at + 8));
}

}  // namespace

Report ExploreDownload(const Programs& programs, const DownloadPlan& plan) {
  Report report;
  testsupport::TempDir base;
  std::string root = base / "record", tmp = base / "tmp", log = base / "fs.record";
  fs::create_directories(root);
  fs::create_directories(tmp);
  // Seed 41 fixes the body, so every state is compared against the same bytes.
  const std::string body = RandomBytes(plan.size, 41);
  testsupport::HttpTestOrigin origin(body);
  origin.SetRate(plan.rate);
  const std::string address = "pdown://" + origin.Url();
  const uint64_t size = body.size();

  std::vector<std::string> env = RecorderEnv(programs, root, log);
  env.push_back("TMPDIR=" + tmp);
  std::string target = root + "/game.bin";
  // The recording is two runs. The first is stopped by SIGTERM once the live index shows a third
  // done and must exit 130. The second must finish with the exact body. Anything else ends the
  // exploration with a single fault.
  auto halfDone = [&] {
    engine::FileIndexInfo index;
    return LoadIndex(ReadFile(target + ".p2p"), size, index) && index.doneBytes() >= size / 3;
  };
  // SIGTERM stops auro-get with 130 once its progress is stored.
  if (Run({programs.auroGet, address, target}, env, base / "first.txt", halfDone) != 130 ||
      Run({programs.auroGet, address, target}, env, base / "second.txt") != 0 || ReadFile(target) != body) {
    report.faults.push_back("the recorded download did not stop and finish as planned: " +
                            ReadFile(base / "first.txt") + ReadFile(base / "second.txt"));
    return report;
  }
  origin.SetRate(0);
  std::vector<FsOp> ops;
  if (!LoadRecord(log, report, ops)) return report;
  CrashOptions options = plan.options;
  // Unless plan.finish is set, crash points stop at the first 'T' op whose length equals the file
  // size, or at the first 'R' op. A lastPoint of SIZE_MAX means no point has been chosen yet, and
  // setting one ends the loop.
  for (size_t i = 0; !plan.finish && i < ops.size() && options.lastPoint == SIZE_MAX; ++i)
    if ((ops[i].kind == 'T' && ops[i].length == size) || ops[i].kind == 'R') options.lastPoint = i;
  // For onlyFinish, firstPoint becomes the last 'S' op before the last 'R' op, or before the end
  // when there is no 'R', so only states around the final step are explored.
  if (plan.onlyFinish) {
    size_t rename = ops.size();
    for (size_t i = 0; i < ops.size(); ++i)
      if (ops[i].kind == 'R') rename = i;
    for (size_t i = 0; i < rename; ++i)
      if (ops[i].kind == 'S') options.firstPoint = i;
  }

  report.states = ForEachCrashState(ops, options, [&](const CrashState& state) {
    std::string dir = Fresh(base / "state");
    Materialise(state, dir);
    const std::string game = dir + "/game.bin";
    bool complete = false;
    // A game.bin in the state must be either the whole body or the body followed by a fully done
    // index, which a resume still has to cut off.
    if (auto it = state.files.find("game.bin"); it != state.files.end()) {
      engine::FileIndexInfo index;
      // Renamed, the index not yet cut off: whole, and recognised as such.
      const bool indexLeft = it->second.compare(0, size, body) == 0 && LoadIndex(it->second, size, index) &&
                             index.allDone();
      if (it->second != body && !indexLeft) {
        report.faults.push_back(Where("download", state) + "game.bin exists but is not the whole file (" +
                                std::to_string(it->second.size()) + " bytes)");
        return;
      }
      // Only the exact body counts as finished; with the index still attached, the resume below
      // must run.
      complete = !indexLeft;
    }
    if (auto it = state.files.find("game.bin.p2p"); it != state.files.end()) {
      engine::FileIndexInfo index;
      if (LoadIndex(it->second, size, index)) {
        // Block ids start at 1. Block id covers blockLength(id) bytes from offset
        // (id-1)*kBlockSize, and any block marked done must hold the body's bytes there.
        for (uint32_t id = 1; id <= index.blockCount(); ++id) {
          uint64_t offset = uint64_t{id - 1} * engine::kBlockSize;
          if (index.state(id) == engine::FileIndexInfo::kDone &&
              it->second.compare(offset, index.blockLength(id), body, offset, index.blockLength(id)) != 0)
            report.faults.push_back(Where("download", state) + "block " + std::to_string(id) +
                                    " is marked done but holds other bytes");
        }
      }
    }
    if (complete) return;  // the download is over; nothing to resume
    // The resume may fetch only bytes that were not yet durable. For example, with a 16 MiB + 4321
    // byte file and 4 MiB synced as done, allowed is 12 MiB + 4321.
    uint64_t allowed = size - SyncedDone(state, body);
    std::string out = base / "resume.txt";
    // The resume runs without the recorder; only TMPDIR is passed on.
    int exit = Run({programs.auroGet, address, game}, {"TMPDIR=" + tmp}, out);
    std::string output = ReadFile(out);
    uint64_t fetched = FetchedLine(output);
    // The resume must exit 0, leave exactly the body, and remove the .p2p file.
    if (exit != 0 || ReadFile(game) != body || fs::exists(game + ".p2p")) {
      report.faults.push_back(Where("download", state) + "the resume did not end with the right file: " + output);
    } else if (fetched > allowed) {
      report.faults.push_back(Where("download", state) + "the resume fetched " + std::to_string(fetched) +
                              " bytes, but only " + std::to_string(allowed) + " were not yet synced");
    }
    if (std::getenv("AURO_CRASH_VERBOSE"))
      std::fprintf(stderr, "%s fetched %llu, allowed %llu\n", Where("download", state).c_str(),
                   static_cast<unsigned long long>(fetched), static_cast<unsigned long long>(allowed));
    // Resumes that printed no fetched line are left out of the total.
    report.refetched += fetched == UINT64_MAX ? 0 : fetched;
    report.allowed += allowed;
  });
  return report;
}

Report ExploreInstall(const Programs& programs, const InstallPlan& plan) {
  Report report;
  testsupport::TempDir base;
  std::string root = base / "record", log = base / "fs.record", zip = base / "game.zip";
  fs::create_directories(root);
  std::vector<installtest::ZipEntry> entries;
  // Each part uses a different seed, so a part that lands under another part's name is caught.
  for (int i = 0; i < plan.files; ++i)
    entries.push_back({"game/data/part" + std::to_string(i) + ".bin", RandomBytes(plan.fileSize, 50 + i)});
  entries.push_back({"game/start.sh", "#!/bin/sh\necho started\n", 0100755});
  if (!installtest::WriteZip(zip, entries)) {
    report.faults.push_back("the package cannot be written");
    return report;
  }
  if (Run({programs.driver, "unzip", zip, root}, RecorderEnv(programs, root, log), base / "install.txt") != 0) {
    report.faults.push_back("the recorded installation failed: " + ReadFile(base / "install.txt"));
    return report;
  }
  std::vector<FsOp> ops;
  if (!LoadRecord(log, report, ops)) return report;
  report.states = ForEachCrashState(ops, plan.options, [&](const CrashState& state) {
    // A file already under its final name must be complete; a file that is missing is acceptable
    // at this stage.
    for (auto& e : entries) {
      auto it = state.files.find(e.name);
      if (it != state.files.end() && it->second != e.data)
        report.faults.push_back(Where("install", state) + e.name + " is under its final name with " +
                                std::to_string(it->second.size()) + " of " + std::to_string(e.data.size()) +
                                " bytes or other bytes");
    }
    // Installing again over what the power cut left must give every file.
    std::string dir = Fresh(base / "state");
    Materialise(state, dir);
    // Unzipping again into the damaged folder must succeed and restore every entry byte for byte.
    if (Run({programs.driver, "unzip", zip, dir}, {}, base / "again.txt") != 0) {
      report.faults.push_back(Where("install", state) + "installing again failed: " + ReadFile(base / "again.txt"));
      return;
    }
    for (auto& e : entries)
      if (ReadFile(dir + "/" + e.name) != e.data)
        report.faults.push_back(Where("install", state) + "installing again left " + e.name + " wrong");
  });
  return report;
}

Report ExploreStores(const Programs& programs, const StorePlan& plan) {
  Report report;
  testsupport::TempDir base;
  std::string root = base / "record", log = base / "fs.record";
  fs::create_directories(root);
  std::vector<std::string> env = RecorderEnv(programs, root, log);
  env.push_back("AURO_MACHINE_ROOT=" + base.path() + "/machine");
  if (Run({programs.driver, "store", root, std::to_string(plan.commits)}, env, base / "store.txt") != 0) {
    report.faults.push_back("the recorded store updates failed: " + ReadFile(base / "store.txt"));
    return report;
  }
  std::vector<FsOp> ops;
  if (!LoadRecord(log, report, ops)) return report;
  // The driver marks every commit that returned in the file "marks": "dNNNNNN"
  // for Download.db, "rNNNNNN" for the registry store.
  std::map<std::pair<int, int>, std::string> fdPath;
  std::vector<std::pair<size_t, std::string>> marks;
  for (size_t i = 0; i < ops.size(); ++i) {
    // Paths from 'O' ops are mapped by (pid, fd), so writes to the marks file can be picked out;
    // the comparison uses the path as recorded, here just "marks".
    if (ops[i].kind == 'O') fdPath[{ops[i].pid, ops[i].fd}] = ops[i].path;
    if (ops[i].kind == 'W' && fdPath[{ops[i].pid, ops[i].fd}] == "marks") marks.push_back({i, ops[i].data});
  }
  // Highest commit number of `kind` whose mark was written before the crash point. For example,
  // marks "d000003" at op 50 and "d000004" at op 80 give 3 for point 60.
  auto committed = [&](size_t point, char kind) {
    int last = 0;
    for (auto& [at, text] : marks)
      if (at < point && !text.empty() && text[0] == kind) last = std::max(last, std::atoi(text.c_str() + 1));
    return last;
  };
  report.states = ForEachCrashState(ops, plan.options, [&](const CrashState& state) {
    std::string dir = Fresh(base / "state");
    Materialise(state, dir);
    // The driver writes a mark only after the commit returned true, so each store must hold at
    // least that commit's value.
    int db = committed(state.point, 'd'), reg = committed(state.point, 'r');
    {
      CDownloadDb store;
      if (!store.OpenDatabase(dir)) {
        report.faults.push_back(Where("store", state) + "Download.db cannot be opened");
      } else if (store.GetDownLimit() < db) {
        report.faults.push_back(Where("store", state) + "Download.db lost a commit: limit " +
                                std::to_string(store.GetDownLimit()) + ", committed " + std::to_string(db));
      }
    }
    platform::RegistryStore registry(dir + "/registry.db", dir + "/autostart");
    std::string value, run;
    // A missing value reads as 0, which passes only when no registry commit had been marked.
    int stored = registry.GetString("SOFTWARE\\AuroDownloader", "Progress", &value) ? std::atoi(value.c_str()) : 0;
    if (stored < reg)
      report.faults.push_back(Where("store", state) + "the registry store lost a commit: value " +
                              std::to_string(stored) + ", committed " + std::to_string(reg));
    // The autostart command ends in ":N"; N is read after the last ':'.
    int started = registry.GetString(platform::RegistryStore::kRunKey, "Auro", &run)
                      ? std::atoi(run.c_str() + run.rfind(':') + 1)
                      : 0;
    if (started < reg)
      report.faults.push_back(Where("store", state) + "the autostart entry lost a commit: value " +
                              std::to_string(started) + ", committed " + std::to_string(reg));
  });
  return report;
}

std::string Describe(const Report& report) {
  std::ostringstream out;
  out << report.ops << " calls, " << report.syncs << " syncs, " << report.states << " crash states";
  // The refetch figures appear only when some bytes were allowed, and only the download
  // exploration adds to them.
  if (report.allowed) out << ", refetched " << report.refetched << " of " << report.allowed << " unsynced bytes";
  out << ", " << report.faults.size() << " faults";
  // At most the first twenty faults are listed, each on its own indented line.
  for (size_t i = 0; i < report.faults.size() && i < 20; ++i) out << "\n  " << report.faults[i];
  return out.str();
}

}  // namespace crashtest
