// The cause line of a failed installation, in the player's words.
#pragma once

#include <string>

#include "install/InstallSink.h"

// E.g. "安装包已损坏 (哈希值不符)"; empty for a failure without a cause of its own.
std::string InstallFailureText(InstallFailure why);
