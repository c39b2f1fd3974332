// The download directory: its first value and the check before a new download.
#pragma once

#include <string>

struct GameInfo;

// The largest fixed drive's root + "GameDownload" when the player may write
// there; otherwise "GameDownload" in the player's games folder
// ($HOME/Games/GameDownload). Never a relative path.
std::string DefaultDownloadDir();

// The stored directory when there is one, else the default.
std::string InitialDownloadDir(const std::string& stored);

// Directory + "/" when it lacks one (the empty text stays empty).
std::string WithSeparator(const std::string& dir);

// The check before a new download: creates the directory with its parents,
// checks the game record and the free space (skipped when a partial file is
// there). On false `errText` holds the message for the player and `cause`,
// when given, the reason in plain words ("not enough space on /x (needs
// 1.00GiB, has 0.50GiB)").
bool CreateDownloadDir(std::string& errText, const std::string& dir, const GameInfo& game,
                       int editionGameId, std::string* cause = nullptr);
