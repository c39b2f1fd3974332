// A package whose download was cut short in its very last step (a power cut
// after the finished file got its name, before the engine's block index was
// cut off its end) is finished at start-up, before anyone reads it.
#pragma once

#include <string>

// True when `package` was such a file and is now the bare package.
bool CompleteInterruptedDownload(const std::string& package);
