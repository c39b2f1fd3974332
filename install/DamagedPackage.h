// A downloaded package that failed its check is not checked again and again:
// it is set aside for inspection (one copy is kept) so that a new download
// can take its place.
#pragma once

#include <string>

// Where the damaged package is kept: the package's own name + ".damaged".
std::string DamagedPackagePath(const std::string& package);

enum class SetAsideOutcome {
  kMoved,               // moved; the copy kept before (if any) held other bytes
  kMovedSameAsBefore,   // moved; the copy kept before held the same bytes
  kNotMoved,            // could not be moved: it stays where it is
};

// Moves `package` to DamagedPackagePath(package), replacing the copy kept
// before, and tells whether that copy held the same bytes (the origin then
// serves the same file again). Logs what it did.
SetAsideOutcome SetDamagedPackageAside(const std::string& package);
