// Checking a downloaded package against the SHA-256 the game list gives.
#pragma once

#include <string>

// Lower-case hex SHA-256 of the file's contents, read in chunks; empty when
// the file cannot be read.
std::string Sha256OfFile(const std::string& path);

enum class PackageCheck {
  kUnverified,  // the game list gives no hash: the package is used unchecked
  kMatch,       // the package is the one the game list describes
  kMismatch,    // the contents differ, or the given hash is not 64 hex digits
  kUnreadable,  // the package could not be read
};

// Compares the package with `expectedHex` (case and surrounding blanks do not
// matter) and writes one log line with the outcome. Only kUnverified and
// kMatch allow the package to be run or unpacked.
PackageCheck VerifyPackage(const std::string& packagePath, const std::string& expectedHex);

inline bool PackageMayBeUsed(PackageCheck check) {
  return check == PackageCheck::kUnverified || check == PackageCheck::kMatch;
}
