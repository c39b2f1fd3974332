// Whether the game list offers another version of the installed game.
#pragma once

#include <string>

#include "gamelist/GameInfo.h"

// The version registered for the installed game (its key's "version") when
// the list's VersionNo is another one; empty when both agree, or either is
// unknown (nothing to compare: no update is offered).
std::string OfferedUpdate(const GameInfo& listed);
