// Adding what the registration after an installation wrote to the install
// manifest, and putting the game on the machine's list of installed games.
#pragma once

#include "install/GameLauncher.h"
#include "install/InstallManifest.h"

// Reads the manifest of `ctx` (ManifestPathFor(ctx.installDir, game id)),
// records the registry values written, the launcher created and the game's
// path, writes it back durably and records the game in the installed list.
// False (logged) when there is no manifest (an installer package) or it
// cannot be written. `recorded` (optional) receives the manifest written.
bool RecordRegistration(const LaunchContext& ctx, const RegistrationOutcome& outcome,
                        InstallManifest* recorded = nullptr);
