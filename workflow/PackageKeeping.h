// Whether the downloaded package stays in the download folder after a
// successful installation. Kept by default, so that a repair works without
// the network; the machine setting "KeepPackage" = "0" (also "off", "no",
// "false") under the edition's registry key drops it.
#pragma once

#include <string>

#include "install/InstallManifest.h"

bool KeepPackageWanted(const std::string& registryKey);

// After a successful installation recorded in `manifest`: removes its
// package unless it is to be kept. A later repair downloads it again from
// the address the manifest records. True when the package was removed.
bool DropPackageAfterInstall(const InstallManifest& manifest, bool keep);
