// Writing a small file so that a crash or power cut leaves either the old
// content or the new one, never a mix: a temporary file beside it, flushed
// to the disk, renamed over the old name, and the folder flushed too.
#pragma once

#include <string>

namespace platform {

// Replaces (or creates) `path` with `text`, file mode `mode` (less nothing:
// the mode is set as given). False when anything failed; the old file is
// then untouched and no temporary file is left.
bool WriteFileDurably(const std::string& path, const std::string& text, unsigned mode = 0644);

}  // namespace platform
