// Small stateless helpers over the desktop and the machine's key/value store
// (the "registry"): launchers on the desktop and in the applications menu,
// string values under the machine-wide root, the fixed drive with the most
// free space and free space itself. Each call stands alone.
#pragma once

#include <cstdint>
#include <string>

// Creates the launcher `shortcutName` (an ".lnk" name becomes ".desktop") on
// the desktop and in the start menu. True when the start-menu copy was saved.
bool CreateShortcut(const std::string& targetPath, const std::string& workingFolder,
                    const std::string& iconFile, const std::string& arguments,
                    const std::string& shortcutName);

// Deletes the launcher from both folders; true when both folders are known.
bool DeleteShortcut(const std::string& shortcutName);

// String values under the machine-wide root of the key/value store. Key paths
// look like "SOFTWARE\\AuroDownloader"; keys and names compare without case.
bool WriteRegString(const std::string& keyPath, const std::string& valueName,
                    const std::string& value);
// `out` is set only on success.
bool ReadRegString(const std::string& keyPath, const std::string& valueName, std::string& out);
bool DeleteRegValue(const std::string& keyPath, const std::string& valueName);

// Root of the fixed drive with the most space available to the user (mount
// point, ending with "/"), or empty.
std::string GetLargestFixedDrive();

// Bytes available to the calling user on the volume of `folder`; 0 on failure.
uint64_t GetFreeSpace(const std::string& folder);

// Joins like "%s/%s"; false (out untouched, one "[FAILED]" log line) only when
// the result is longer than the system's own path limit (PATH_MAX).
bool FormatPath(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Asks the desktop to re-read its launchers (xdg-desktop-menu forceupdate, or
// update-desktop-database on the menu folder, when installed). Does nothing
// under AURO_MACHINE_ROOT or when neither tool is there.
void RefreshDesktop();

// The launcher file name for a shortcut name: ".lnk" is replaced by
// ".desktop" (added when there is no such ending). Empty when the name is
// not a plain file name.
std::string DesktopFileName(const std::string& shortcutName);
