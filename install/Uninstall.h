// Removing an installed game: exactly what its manifest says the install
// wrote, and nothing else.
#pragma once

#include <string>
#include <vector>

#include "install/InstallManifest.h"

struct UninstallOutcome {
  size_t filesRemoved = 0;
  size_t foldersRemoved = 0;
  size_t valuesRemoved = 0;
  size_t launchersRemoved = 0;
  bool packageRemoved = false;
  // What was left in place and why, one line each ("AuroGame/saves: not
  // empty", "SOFTWARE\\Zudera path: changed since the install").
  std::vector<std::string> left;
  // False when something the install wrote could not be removed (a file or
  // value that is still there unchanged); `left` tells what.
  bool complete = true;
};

// Removes, in this order: the recorded files and links (a folder standing in
// a file's place is left), the recorded folders that are empty then
// (deepest first; the install folder itself never), the registry values and
// log-on entries that still hold the recorded value, the recorded launchers,
// the package when `removePackage`, and last the manifest and the game's
// entry in the installed list. Paths are walked without following symbolic
// links, so nothing outside the install folder is touched.
UninstallOutcome UninstallGame(const InstallManifest& manifest, const std::string& manifestPath,
                               bool removePackage);
