// Turning an archive entry's stored name into a path below the install folder.
#pragma once

#include <string>

// Cleans `name` so that it can only name something inside the install folder:
// drive prefixes ("C:"), leading separators and ".." steps are removed as the
// unpacker always did ("..\\..\\evil.dll" -> "evil.dll", "C:\\x.dll" ->
// "x.dll"), backslashes become "/", empty and "." parts are dropped and a
// remaining ".." only steps back inside the name. The result is relative,
// "/"-separated, without a trailing separator; empty when nothing is left.
std::string CleanEntryName(const std::string& name);
