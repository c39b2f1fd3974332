// Terminal helpers for the console programs: the width of the terminal, the
// number of columns a UTF-8 text takes, and cutting a text to a width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Columns of the terminal behind `fd`, or 0 when it is not a terminal (or
// does not say).
int TerminalColumns(int fd);

// Columns `text` takes on a terminal: East Asian wide and full-width
// characters take two, combining marks none, everything else one. Bytes that
// are not UTF-8 count one each.
size_t DisplayWidth(std::string_view text);

// The longest start of `text` that takes at most `columns` columns, cut
// between characters; "…" marks a cut when there is room for it.
std::string FitToColumns(std::string_view text, size_t columns);

}  // namespace platform
