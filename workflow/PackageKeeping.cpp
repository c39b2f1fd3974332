/*
 * Reads the per-edition keep-package setting, and removes an installed package when it is not to
 * be kept.
 */
#include "workflow/PackageKeeping.h"

#include <unistd.h>

#include <cerrno>

#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/Text.h"

bool KeepPackageWanted(const std::string& registryKey) {
  std::string value;
  // With no key, or no readable value, the package is kept.
  if (registryKey.empty() || !ReadRegString(registryKey, "KeepPackage", value)) return true;
  const std::string v = platform::ToLowerAscii(value);
  return !(v == "0" || v == "off" || v == "no" || v == "false");
}

bool DropPackageAfterInstall(const InstallManifest& manifest, bool keep) {
  if (keep || manifest.package.empty()) return false;
  // A package that is already gone (ENOENT) is not logged, but it still counts as not removed.
  if (::unlink(manifest.package.c_str()) != 0) {
    if (errno != ENOENT) AppLog("Drop package [FAILED]. [%s], errno[%d].", manifest.package.c_str(), errno);
    return false;
  }
  AppLog("Package removed after the install (KeepPackage off)[%s].", manifest.package.c_str());
  return true;
}
