// Walking below an install folder without ever following a symbolic link:
// what the install, repair, update and uninstall use so that a link put in
// a game's folder cannot lead them anywhere else.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

// Opens the folder `relative` ("/" separated, may be empty for `root`
// itself) below the open folder `root`, one part at a time with O_NOFOLLOW.
// With `create`, missing folders are made (0755, less the umask). Invalid on
// failure (errno tells why).
platform::UniqueFd OpenFolderBelow(int root, const std::string& relative, bool create);

// The same, starting from the folder at `rootPath`.
platform::UniqueFd OpenFolderBelow(const std::string& rootPath, const std::string& relative, bool create);

// "a/b/c" -> folder "a/b", leaf "c"; "c" -> folder "", leaf "c".
void SplitLeaf(const std::string& path, std::string& folder, std::string& leaf);

// The folder holding `path` (relative, "/" separated) below the folder at
// `rootPath`, reached without following a symbolic link and without making
// anything; the last part of `path` is left in `leaf`.
platform::UniqueFd OpenParentBelow(const std::string& rootPath, const std::string& path, std::string& leaf);
