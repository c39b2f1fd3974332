// The machine's list of installed games: one value per game under
// kInstalledGamesKey in the registry store, the game id as its name and the
// install manifest's path as its value. Written after an installation,
// removed by an uninstall; the list, verify, repair, uninstall and the
// offline start find the manifest through it.
#pragma once

#include <string>
#include <vector>

#include "install/InstallManifest.h"

inline constexpr const char* kInstalledGamesKey = "SOFTWARE\\AuroDownloader\\InstalledGames";

struct InstalledGame {
  int gameId = 0;
  std::string manifestPath;
};

bool RecordInstalledGame(int gameId, const std::string& manifestPath);
bool ForgetInstalledGame(int gameId);
// The manifest path recorded for `gameId`; empty when none.
std::string InstalledManifestPath(int gameId);
// Every recorded game, ordered by id.
std::vector<InstalledGame> ListInstalledGames();

// The manifest of the installed game `gameId` and where it lies. False with
// `problem` set when the game is not on the list or its manifest cannot be
// read.
bool LoadInstalledManifest(int gameId, InstallManifest& manifest, std::string& manifestPath,
                           std::string* problem = nullptr);
