/*
 * Handles the end of an install. It reports the result to the host, registers the game, and
 * reports each registry write and the shortcut. The game is launched only when every write
 * succeeded, and the host is then asked for the main exit.
 */
#include "workflow/InstallDone.h"

#include "install/RegistrationRecord.h"
#include "workflow/PackageKeeping.h"
#include "log/LogManager.h"

namespace {

// An empty shortcut target reports nothing.
void ReportShortcut(const ShortcutOutcome& shortcut, int gameId, ILaunchHost& host) {
  if (shortcut.target.empty()) return;
  host.ReportShortcut(gameId, shortcut.created ? 1 : 0, shortcut.error, shortcut.target);
}

}  // namespace

InstallDoneOutcome OnInstallDone(int result, LaunchContext& ctx, ILaunchHost& host) {
  const int id = ctx.edition.gameId;
  // Any result other than 1 counts as a failed install.
  if (result != 1) {
    host.SetInstallStatus(false);
    host.ReportInstallFailed(id);
    return InstallDoneOutcome::kFailed;
  }
  host.SetInstallStatus(true);
  host.ReportInstallDone(id);

  const RegistrationOutcome registration = RegisterInstalledGame(ctx);
  for (const RegistryWrite& write : registration.writes) {
    if (write.platformKey) {
      host.ReportPlatformRegistry(id, write.written ? 1 : 0, write.error, write.name, write.value);
    } else {
      host.ReportGameRegistry(id, write.written ? 1 : 0, write.error, write.name, write.value);
    }
  }
  ReportShortcut(registration.shortcut, id, host);
  // Every write has already been reported; the first unwritten one stops the launch.
  for (const RegistryWrite& write : registration.writes) {
    if (write.written) continue;
    // Unregistered, the game would not be found at the next start, and the
    // launch would end the program before the player saw anything.
    AppLog("Install succ, but the game is not registered. Value[%s] not written, errno[%d].", write.name.c_str(),
           write.error);
    host.SetInstallStatus(false);
    return InstallDoneOutcome::kNotRegistered;
  }
  InstallManifest recorded;
  // The package is dropped only when recording the registration succeeds; the launch happens
  // either way.
  if (RecordRegistration(ctx, registration, &recorded)) DropPackageAfterInstall(recorded, ctx.edition.keepPackage);
  LaunchGameAndExit(ctx, host);
  return InstallDoneOutcome::kLaunched;
}

// The exit is requested whether or not the game started; the return value tells which.
bool LaunchGameAndExit(const LaunchContext& ctx, ILaunchHost& host) {
  const LaunchOutcome launch = StartGame(ctx);
  if (launch.started) host.ReportGameStart(ctx.edition.gameId);
  host.RequestMainExit();
  return launch.started;
}

// Runs InstalledHousekeeping and reports only its shortcut outcome.
void InstalledAtStartUp(const LaunchContext& ctx, ILaunchHost& host) {
  ReportShortcut(InstalledHousekeeping(ctx), ctx.edition.gameId, host);
}
