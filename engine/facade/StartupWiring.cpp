#include "engine/facade/StartupWiring.h"

#include "engine/facade/P2SPFacade.h"
#include "stats/StatReporter.h"
#include "store/DownloadDb.h"

void AddCoreStartupHooks(app::StartupHooks& hooks) {
  hooks.setEngineLogFolder = [](const std::string& folder) { GetP2SPFacade().SetLogFolder(folder); };
  hooks.setStatsVersion = [](const std::string& version) { GetStatReporter().SetVersion(version); };
  hooks.openDatabase = [] { return GetDownloadDb().OpenDatabase(); };
  hooks.initEngine = [] { return GetP2SPFacade().InitEngine(); };
}
