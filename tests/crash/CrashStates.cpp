/*
 * Reads the recorder's tab-separated record into FsOp values, replays it through an in-memory
 * model of file contents and names, and at each crash point builds the folders a power cut could
 * leave. The Model keeps, per inode, the synced bytes and the latest bytes, plus queues of data
 * and name changes not yet durable: a file sync moves one inode's bytes to durable, a folder sync
 * settles the name changes that list that folder, and a Y op settles everything. ForEachCrashState
 * steps one Model forward through ascending crash points, combines its durable part with chosen
 * subsets of the pending changes, and hands each state not seen before to the visitor. Materialise
 * writes one state to disk.
 */
#include "tests/crash/CrashStates.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace crashtest {
namespace {

// Inode value that marks a name as a folder; NewInode hands out indices from 0, so it never names
// a file.
constexpr int kFolder = -1;
// A torn write keeps only its bytes up to the next multiple of this.
constexpr uint64_t kPage = 4096;

// Splits on every tab and keeps empty fields; "W\t1\t3" gives three fields, a line with no tab
// gives one.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// "a/b/c" gives "a/b", and a name with no slash gives ".", the same name the recorder uses for the
// root.
std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// One write or truncation. `data` points into an FsOp, so the ops vector must outlive the model.
struct DataChange {
  int inode = 0;
  bool truncate = false;
  uint64_t offset = 0;  // the new length for a truncation
  const std::string* data = nullptr;
  // SIZE_MAX keeps the whole write; a smaller value models a torn one.
  size_t keep = SIZE_MAX;  // bytes of `data` that reach the disk
};

// A write first zero-fills up to its end: 10 bytes of content and a 4-byte write at offset 20 give
// 24 bytes, with zeros from 10 to 20. A truncation shrinks the content or zero-extends it.
void Apply(std::string& content, const DataChange& change) {
  if (change.truncate) {
    content.resize(change.offset, '\0');
    return;
  }
  size_t length = std::min(change.keep, change.data->size());
  if (content.size() < change.offset + length) content.resize(change.offset + length, '\0');
  std::copy_n(change.data->begin(), length, content.begin() + static_cast<std::ptrdiff_t>(change.offset));
}

// Names that go away (`erase`) and names that point at an inode or at kFolder (`set`).
struct NameChange {
  // A rename lists both parents, so a sync of either folder makes the whole rename durable.
  std::vector<std::string> folders;  // the folders whose sync makes it durable
  std::vector<std::string> erase;
  std::vector<std::pair<std::string, int>> set;
};

// Erasing comes before setting, so a rename still leaves the new name in place.
void Apply(std::map<std::string, int>& names, const NameChange& change) {
  for (auto& name : change.erase) names.erase(name);
  for (auto& [name, inode] : change.set) names[name] = inode;
}

// `durable` and `current` are indexed by inode. The fd maps are keyed by (pid, fd) because numbers
// from different processes coincide.
struct Model {
  std::vector<std::string> durable, current;  // by inode
  std::map<std::string, int> durableNames, currentNames;
  std::vector<DataChange> pendingData;
  std::vector<NameChange> pendingNames;
  std::map<std::pair<int, int>, int> fileFds;
  std::map<std::pair<int, int>, std::string> folderFds;

  // Each new inode starts empty in both the durable and the current contents.
  int NewInode() {
    durable.emplace_back();
    current.emplace_back();
    return static_cast<int>(durable.size()) - 1;
  }

  // A name change shows at once in the current names but waits in the queue until a sync of one of
  // its folders.
  void Change(NameChange change) {
    Apply(currentNames, change);
    pendingNames.push_back(std::move(change));
  }

  void Step(const FsOp& op) {
    auto key = std::make_pair(op.pid, op.fd);
    switch (op.kind) {
      // A name already bound to a file reuses its inode. Otherwise a created file queues its name
      // on its parent folder, while a file that was there before the record begins with a durable
      // name and empty contents.
      case 'O': {
        auto it = currentNames.find(op.path);
        int inode;
        if (it != currentNames.end() && it->second != kFolder) {
          inode = it->second;
        } else {
          inode = NewInode();
          if (op.created) {
            Change({{Parent(op.path)}, {}, {{op.path, inode}}});
          } else {  // there before the record began
            currentNames[op.path] = durableNames[op.path] = inode;
          }
        }
        // A file fd replaces any folder entry left under the same reused number, and the D case
        // does the reverse.
        folderFds.erase(key);  // numbers are reused after close
        fileFds[key] = inode;
        // An O_TRUNC open of an existing file becomes a pending truncation to 0, lost like any
        // unsynced data.
        if (op.truncated) Data({inode, true, 0, nullptr});
        break;
      }
      case 'D':
        fileFds.erase(key);
        folderFds[key] = op.path;
        break;
      case 'W':
      case 'T': {
        auto it = fileFds.find(key);
        // Writes through fds the record never opened are ignored.
        if (it == fileFds.end()) break;
        // For a truncation, `offset` carries the new length.
        Data({it->second, op.kind == 'T', op.kind == 'T' ? op.length : op.offset, op.kind == 'W' ? &op.data : nullptr});
        break;
      }
      // A folder fd settles the queued name changes that list that folder and keeps the rest in
      // their order. A file fd copies that inode's whole current content to durable and drops all
      // its pending changes. fsync and fdatasync are treated alike.
      case 'S': {
        if (auto folder = folderFds.find(key); folder != folderFds.end()) {
          std::vector<NameChange> still;
          for (auto& change : pendingNames) {
            if (std::find(change.folders.begin(), change.folders.end(), folder->second) != change.folders.end())
              Apply(durableNames, change);
            else
              still.push_back(std::move(change));
          }
          pendingNames = std::move(still);
        } else if (auto file = fileFds.find(key); file != fileFds.end()) {
          int inode = file->second;
          durable[static_cast<size_t>(inode)] = current[static_cast<size_t>(inode)];
          std::erase_if(pendingData, [&](const DataChange& c) { return c.inode == inode; });
        }
        break;
      }
      // syncfs or sync: everything current becomes durable.
      case 'Y':
        durable = current;
        pendingData.clear();
        for (auto& change : pendingNames) Apply(durableNames, change);
        pendingNames.clear();
        break;
      // A rename from a name the model does not know is ignored.
      case 'R': {
        auto it = currentNames.find(op.path);
        if (it == currentNames.end()) break;
        Change({{Parent(op.path), Parent(op.path2)}, {op.path}, {{op.path2, it->second}}});
        break;
      }
      // unlink and rmdir both just drop the name.
      case 'U':
      case 'X':
        Change({{Parent(op.path)}, {op.path}, {}});
        break;
      case 'M':
        Change({{Parent(op.path)}, {}, {{op.path, kFolder}}});
        break;
      default:
        break;
    }
  }

  void Data(DataChange change) {
    Apply(current[static_cast<size_t>(change.inode)], change);
    pendingData.push_back(change);
  }
};

// Seeds a 64-bit value and mixes in the std::hash of each string in turn. Files and synced bytes
// come in sorted map order, and folders in the order they were collected.
uint64_t Fingerprint(const CrashState& state) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::string& s) {
    h ^= std::hash<std::string>{}(s) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  for (auto& [name, bytes] : state.files) {
    mix(name);
    mix(bytes);
  }
  for (auto& folder : state.folders) mix("/" + folder);
  // What was synced sets what a state must keep: equal folders with
  // different synced histories are different states.
  for (auto& [name, bytes] : state.synced) {
    mix("synced:" + name);
    mix(bytes);
  }
  return h;
}

}  // namespace

// Each line gives a one-letter kind, a pid and a fixed number of fields for that kind; any other
// count, an unknown kind or a field that is not a number makes the whole read fail. The ops read
// before a failure stay in `ops`.
bool ReadFsRecord(const std::string& file, std::vector<FsOp>& ops) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = Split(line);
    if (f.size() < 2 || f[0].size() != 1) return false;
    FsOp op;
    op.kind = f[0][0];
    op.pid = std::stoi(f[1]);
    try {
      switch (op.kind) {
        case 'O':
          if (f.size() != 6) return false;
          op.fd = std::stoi(f[2]);
          op.path = f[3];
          op.created = f[4] == "1";
          op.truncated = f[5] == "1";
          break;
        case 'D':
          if (f.size() != 4) return false;
          op.fd = std::stoi(f[2]);
          op.path = f[3];
          break;
        case 'W':
          if (f.size() != 5) return false;
          op.fd = std::stoi(f[2]);
          op.offset = std::stoull(f[3]);
          op.length = std::stoull(f[4]);
          op.data.resize(op.length);
          // The bytes of a write follow its newline directly and may hold newlines themselves, so
          // they are read by length before the next getline.
          if (!in.read(op.data.data(), static_cast<std::streamsize>(op.length))) return false;
          break;
        case 'T':
          if (f.size() != 4) return false;
          op.fd = std::stoi(f[2]);
          op.length = std::stoull(f[3]);
          break;
        case 'S':
          if (f.size() != 3) return false;
          op.fd = std::stoi(f[2]);
          break;
        case 'Y':
          break;
        case 'R':
          if (f.size() != 4) return false;
          op.path = f[2];
          op.path2 = f[3];
          break;
        case 'U':
        case 'M':
        case 'X':
          if (f.size() != 3) return false;
          op.path = f[2];
          break;
        default:
          return false;
      }
    } catch (...) {
      return false;
    }
    ops.push_back(std::move(op));
  }
  return true;
}

// Crash points are the indices of S and Y ops (the power goes just before the sync) plus the end
// of the record.
size_t ForEachCrashState(const std::vector<FsOp>& ops, const CrashOptions& options,
                         const std::function<void(const CrashState&)>& visit) {
  std::vector<size_t> points;
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].kind == 'S' || ops[i].kind == 'Y') points.push_back(i);
  points.push_back(ops.size());
  std::erase_if(points, [&](size_t p) { return p > options.lastPoint || p < options.firstPoint; });
  // A lastPoint inside the record becomes a point itself if it is not one already, so a window
  // ends exactly there.
  if (options.lastPoint < ops.size() && (points.empty() || points.back() != options.lastPoint))
    points.push_back(options.lastPoint);
  // Even sample: with 10 points and maxPoints 4, indices 9*k/3 give points 0, 3, 6 and 9. The last
  // point is always kept, and duplicates are removed when the points are fewer than the step would
  // need.
  if (options.maxPoints && points.size() > options.maxPoints) {
    std::vector<size_t> sample;
    for (size_t k = 0; k < options.maxPoints; ++k)
      sample.push_back(points[(points.size() - 1) * k / (options.maxPoints - 1 ? options.maxPoints - 1 : 1)]);
    sample.back() = points.back();
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    points = std::move(sample);
  }

  // Shared across all points, so a state equal to one seen at an earlier point is not visited
  // again.
  std::set<uint64_t> seen;
  size_t visited = 0;
  Model model;
  size_t next = 0;
  for (size_t point : points) {
    while (next < point) model.Step(ops[next++]);
    const auto& pending = model.pendingData;

    // Data variants: which pending changes reach the disk, and how much of each.
    struct Variant {
      std::string label;
      std::vector<std::pair<size_t, size_t>> kept;  // (pending index, bytes kept)
    };
    // The first variant always keeps no pending data; the second, present only when something is
    // pending, keeps all of it.
    std::vector<Variant> variants{{"unsynced lost", {}}};
    if (!pending.empty()) {
      Variant all{"unsynced kept", {}};
      for (size_t i = 0; i < pending.size(); ++i) all.kept.push_back({i, SIZE_MAX});
      variants.push_back(all);
    }
    // With a single pending change, keeping it alone equals "unsynced kept", so single variants
    // need two or more.
    for (size_t i = 0; pending.size() > 1 && i < pending.size(); ++i)
      variants.push_back({"change " + std::to_string(i) + " alone", {{i, SIZE_MAX}}});
    for (size_t i = 0; options.torn && i < pending.size(); ++i) {
      const DataChange& c = pending[i];
      if (c.truncate) continue;
      // Bytes up to the next page boundary: a write at offset 5000 keeps 4096 - 904 = 3192 bytes,
      // and only if it is longer than that.
      size_t first = static_cast<size_t>(kPage - c.offset % kPage);
      if (first < c.data->size()) variants.push_back({"change " + std::to_string(i) + " torn", {{i, first}}});
    }
    // With exactly two pending changes, a pair equals "unsynced kept", so pairs need three or
    // more.
    for (size_t i = 0; options.pairs && i < pending.size(); ++i)
      for (size_t j = i + 1; j < pending.size(); ++j)
        if (pending.size() > 2)
          variants.push_back({"changes " + std::to_string(i) + "+" + std::to_string(j), {{i, SIZE_MAX}, {j, SIZE_MAX}}});

    const size_t m = model.pendingNames.size();
    // Starts from the durable contents and names, applies the kept changes in pending order, then
    // the first `prefix` name changes in order, and lists every name that way under its folder or
    // its bytes.
    auto build = [&](const Variant& v, size_t prefix) {
      CrashState state;
      state.point = point;
      state.label = v.label + ", " + std::to_string(prefix) + "/" + std::to_string(m) + " name changes";
      std::vector<std::string> contents = model.durable;
      for (auto& [index, keep] : v.kept) {
        DataChange c = pending[index];
        c.keep = keep;
        Apply(contents[static_cast<size_t>(c.inode)], c);
      }
      std::map<std::string, int> names = model.durableNames;
      for (size_t k = 0; k < prefix; ++k) Apply(names, model.pendingNames[k]);
      for (auto& [name, inode] : names) {
        if (inode == kFolder)
          state.folders.push_back(name);
        else
          state.files[name] = contents[static_cast<size_t>(inode)];
      }
      // `synced` follows the current names and durable bytes, whatever names the crash state kept.
      for (auto& [name, inode] : model.currentNames)
        if (inode != kFolder) state.synced[name] = model.durable[static_cast<size_t>(inode)];
      if (seen.insert(Fingerprint(state)).second) {
        ++visited;
        visit(state);
      }
    };
    // Each variant is built with none and with all of the name changes; the prefixes in between (1
    // and 2 when m is 3) only with the first two variants.
    for (const Variant& v : variants) {
      build(v, 0);
      if (m) build(v, m);
    }
    for (size_t prefix = 1; prefix < m; ++prefix) {
      build(variants.front(), prefix);
      if (variants.size() > 1) build(variants[1], prefix);
    }
  }
  return visited;
}

// Sorted folder names put a parent before its children ("a" before "a/b"). A folder or file whose
// parent is not in the state is skipped, as its entry could not be reached.
bool Materialise(const CrashState& state, const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> folders{"."};
  std::vector<std::string> sorted = state.folders;
  std::sort(sorted.begin(), sorted.end());
  for (auto& name : sorted) {
    if (!folders.count(Parent(name))) continue;  // its parent's entry was lost
    std::error_code ec;
    fs::create_directory(fs::path(folder) / name, ec);
    if (ec) return false;
    folders.insert(name);
  }
  for (auto& [name, bytes] : state.files) {
    if (!folders.count(Parent(name))) continue;
    // The folder must exist and be empty; each file is written whole with the state's bytes.
    std::ofstream out(fs::path(folder) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace crashtest
