// The process-wide database on the program's data folder. Kept apart from the
// database object so that code building its own CDownloadDb needs nothing of
// the application's paths.
#include "app/AppPaths.h"
#include "store/DownloadDb.h"

bool CDownloadDb::OpenDatabase() { return OpenDatabase(GetAppDataFolder()); }

CDownloadDb& GetDownloadDb() {
  static CDownloadDb* db = new CDownloadDb();  // the connection stays open until exit
  return *db;
}
