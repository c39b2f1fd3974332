// crash-driver: the workloads whose file-system calls the crash-state tests
// record.
//   crash-driver unzip PACKAGE FOLDER   unpacks a zip package into FOLDER
//   crash-driver store FOLDER N         N commits to Download.db and to the
//                                       registry store in FOLDER; after each
//                                       commit that returned true a mark is
//                                       written into FOLDER/marks
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/ZipUnpacker.h"
#include "platform/RegistryStore.h"
#include "store/DownloadDb.h"

namespace {

void Mark(int fd, char kind, int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%06d\n", kind, i);
  if (::pwrite(fd, text, 8, static_cast<off_t>(16 * i + (kind == 'r' ? 8 : 0))) != 8) std::perror("mark");
}

int Store(const std::string& folder, int commits) {
  CDownloadDb db;
  if (!db.OpenDatabase(folder)) return 1;
  platform::RegistryStore registry(folder + "/registry.db", folder + "/autostart");
  int marks = ::open((folder + "/marks").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (marks < 0) return 1;
  for (int i = 1; i <= commits; ++i) {
    if (db.UpdateDownLimit(i)) Mark(marks, 'd', i);
    if (registry.SetString("SOFTWARE\\AuroDownloader", "Progress", std::to_string(i)) &&
        registry.SetString(platform::RegistryStore::kRunKey, "Auro", "auro -AutoDownload:" + std::to_string(i)))
      Mark(marks, 'r', i);
  }
  ::close(marks);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "unzip") == 0) return UnpackZip(argv[2], argv[3], {}) ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "store") == 0) return Store(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: crash-driver unzip PACKAGE FOLDER | store FOLDER N\n");
  return 2;
}
