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

// The stored name bytes of an entry as UTF-8. With the archive's UTF-8 flag
// (general purpose bit 11) the bytes must be UTF-8. Without it a name that is
// already valid UTF-8 (archives made on Unix) is kept, any other is decoded
// from `codePage` (the code page of Windows archives, GBK for the Chinese
// editions). False when the name is valid in neither.
bool DecodeEntryName(const std::string& stored, bool utf8Flag, const char* codePage, std::string& utf8);

// `stored` fit for a log line: bytes that are not UTF-8 become "\xNN".
std::string PrintableEntryName(const std::string& stored);

// True when the cleaned entry name `name` lies in the package's root folder
// `root` (a cleaned name as well): the folder itself or anything below it.
// Every name lies in an empty root.
bool InsideRootFolder(const std::string& name, const std::string& root);
