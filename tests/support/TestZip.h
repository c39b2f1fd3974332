// Zip archives for tests, written with minizip: entries with Unix modes,
// DOS directory flags, stored or deflated, Zip64 on request.
#pragma once

#include <string>
#include <vector>

#include <zip.h>

namespace testsupport {

struct ZipEntry {
  std::string name;
  std::string data;
  unsigned unixMode = 0;      // stored as made on Unix when not 0
  bool dosDirectory = false;  // the DOS directory attribute (0x10)
  bool deflate = true;
  bool utf8Flag = false;  // general purpose bit 11: the name is UTF-8
};

inline bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool zip64 = false) {
  zipFile zip = zipOpen64(path.c_str(), 0);
  if (!zip) return false;
  bool ok = true;
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    unsigned long madeBy = 20;  // MS-DOS, version 2.0
    if (e.unixMode != 0) {
      madeBy = (3u << 8) | 20;
      info.external_fa = static_cast<unsigned long>(e.unixMode) << 16;
    }
    if (e.dosDirectory) info.external_fa |= 0x10;
    int method = e.deflate ? Z_DEFLATED : 0;
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                e.deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, e.utf8Flag ? 0x800 : 0,
                                zip64 ? 1 : 0) != ZIP_OK) {
      ok = false;
      break;
    }
    if (!e.data.empty() &&
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK) {
      ok = false;
    }
    zipCloseFileInZip(zip);
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace testsupport
