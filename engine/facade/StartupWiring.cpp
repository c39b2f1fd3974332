/*
 * Binds four start-up hooks to the process-wide facade, database and statistics reporter.
 */
#include "engine/facade/StartupWiring.h"

#include "app/EditionProfile.h"
#include "engine/facade/P2SPFacade.h"
#include "stats/StatReporter.h"
#include "stats/StatsSwitch.h"
#include "store/DownloadDb.h"

void AddCoreStartupHooks(app::StartupHooks& hooks) {
  hooks.setEngineLogFolder = [](const std::string& folder) { GetP2SPFacade().SetLogFolder(folder); };
  hooks.setStatsVersion = [](const std::string& version) {
    GetStatReporter().SetVersion(version);
    // Statistics are switched on or off by the edition's registry key each time the version is
    // set.
    GetStatReporter().SetEnabled(StatisticsWanted(GetEditionProfile().RegistryKey()));
  };
  hooks.openDatabase = [] { return GetDownloadDb().OpenDatabase(); };
  hooks.initEngine = [] { return GetP2SPFacade().InitEngine(); };
}
