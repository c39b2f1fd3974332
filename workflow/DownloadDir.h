// The download directory: its first value and the check before a new download.
#pragma once

#include <string>

struct GameInfo;

// A dedicated games folder: "Games/GameDownload" under the machine root when
// one is set, "/opt/Games/GameDownload" for root, else the player's
// $HOME/Games/GameDownload. Never a relative path, never a file system's
// root, never next to the program's state.
std::string DefaultDownloadDir();

// The stored directory when there is one, else the default.
std::string InitialDownloadDir(const std::string& stored);

// Directory + "/" when it lacks one (the empty text stays empty).
std::string WithSeparator(const std::string& dir);

// The check before a new download: refuses a directory whose parent is not a
// safe place to unpack the game into (UnsafeInstallPlace), creates the
// directory with its parents, checks the game record and the free space
// (skipped when a partial file is there). On false `errText` holds the
// message for the player and `cause`, when given, the reason in plain words
// ("not enough space on /x (needs 1.00GiB, has 0.50GiB)").
bool CreateDownloadDir(std::string& errText, const std::string& dir, const GameInfo& game,
                       int editionGameId, std::string* cause = nullptr);
