// Cutting a UTF-8 text to a number of characters as a UTF-16 buffer counts
// them (a character outside the basic plane takes two), never in the middle
// of a character.
#pragma once

#include <string>

std::string CutToChars(const std::string& utf8, int maxChars);
