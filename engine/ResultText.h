// The engine's result codes in plain words, for the people reading them.
#pragma once

#include <cstdint>
#include <string>

// "301: the length probe failed" and the like; "code N" for a code the
// engine does not give. An HTTP status above 0 is added as ": HTTP 404", a
// non-empty transport error as ": connection refused".
std::string P2SPResultText(uint32_t code, int httpStatus = 0, const std::string& transportError = "");
