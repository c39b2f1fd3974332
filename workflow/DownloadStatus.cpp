/*
 * Maps a download status code to its constant's name. Codes 0 through 10 index the table in order;
 * any other code gives nullptr.
 */
#include "workflow/DownloadStatus.h"

const char* DownloadStatusName(int status) {
  static const char* const kNames[] = {
      "DOWNLOAD_STATUS_DOWNLOADING_XML", "DOWNLOAD_STATUS_DOWNLOAD_XML_ERROR",
      "DOWNLOAD_STATUS_READY",           "DOWNLOAD_STATUS_DOWNLOADING",
      "DOWNLOAD_STATUS_PAUSE",           "DOWNLOAD_STATUS_DOWNLOADED",
      "DOWNLOAD_STATUS_INSTALLING",      "DOWNLOAD_STATUS_INSTALL_ERROR",
      "DOWNLOAD_STATUS_INSTALLED",       "DOWNLOAD_STATUS_DOWNLOAD_TIMEOUT",
      "DOWNLOAD_STATUS_DOWNLOAD_ERROR",
  };
  if (status < 0 || status > 10) return nullptr;
  return kNames[status];
}
