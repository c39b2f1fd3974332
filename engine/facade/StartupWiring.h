// The start-up steps that the store, the engine facade and the statistics
// reporter provide, as hooks of the shared start-up sequence.
#pragma once

#include "app/Startup.h"

// Fills the engine log folder, statistics version, database and engine hooks
// with the process-wide objects: GetP2SPFacade().SetLogFolder,
// GetStatReporter().SetVersion, GetDownloadDb().OpenDatabase() and
// GetP2SPFacade().InitEngine(). The other hooks are left as they are.
void AddCoreStartupHooks(app::StartupHooks& hooks);
