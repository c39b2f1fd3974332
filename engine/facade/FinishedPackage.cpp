/*
 * True only when the engine's CompleteInterruptedSave returns a positive value.
 */
#include "engine/facade/FinishedPackage.h"

#include "engine/BlockFile.h"

bool CompleteInterruptedDownload(const std::string& package) { return engine::CompleteInterruptedSave(package) > 0; }
