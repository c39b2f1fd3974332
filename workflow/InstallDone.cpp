#include "workflow/InstallDone.h"

#include "install/RegistrationRecord.h"

namespace {

void ReportShortcut(const ShortcutOutcome& shortcut, int gameId, ILaunchHost& host) {
  if (shortcut.target.empty()) return;
  host.ReportShortcut(gameId, shortcut.created ? 1 : 0, shortcut.error, shortcut.target);
}

}  // namespace

void OnInstallDone(int result, LaunchContext& ctx, ILaunchHost& host) {
  const int id = ctx.edition.gameId;
  if (result != 1) {
    host.SetInstallStatus(false);
    host.ReportInstallFailed(id);
    return;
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
  RecordRegistration(ctx, registration);
  LaunchGameAndExit(ctx, host);
}

bool LaunchGameAndExit(const LaunchContext& ctx, ILaunchHost& host) {
  const LaunchOutcome launch = StartGame(ctx);
  if (launch.started) host.ReportGameStart(ctx.edition.gameId);
  host.RequestMainExit();
  return launch.started;
}

void InstalledAtStartUp(const LaunchContext& ctx, ILaunchHost& host) {
  ReportShortcut(InstalledHousekeeping(ctx), ctx.edition.gameId, host);
}
