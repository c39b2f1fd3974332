/*
 * Moves a package that failed its check to its ".damaged" name and reports whether the copy it
 * replaces held the same bytes, comparing SHA-256 hashes of both files before the move.
 */
#include "install/DamagedPackage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "install/PackageHash.h"
#include "log/LogManager.h"

std::string DamagedPackagePath(const std::string& package) { return package + ".damaged"; }

SetAsideOutcome SetDamagedPackageAside(const std::string& package) {
  const std::string aside = DamagedPackagePath(package);
  // Hashed before the rename, which replaces this copy; an empty hash never counts as the same.
  const std::string before = Sha256OfFile(aside);
  const bool same = !before.empty() && before == Sha256OfFile(package);
  if (std::rename(package.c_str(), aside.c_str()) != 0) {
    const int error = errno;
    AppLog("Package set aside [FAILED]. package[%s], aside[%s], errno[%d] %s.", package.c_str(), aside.c_str(),
           error, std::strerror(error));
    return SetAsideOutcome::kNotMoved;
  }
  AppLog("Package damaged, set aside as[%s]%s.", aside.c_str(),
         same ? ", the same bytes as the one set aside before" : "");
  return same ? SetAsideOutcome::kMovedSameAsBefore : SetAsideOutcome::kMoved;
}
