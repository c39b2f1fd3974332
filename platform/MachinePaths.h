// Machine-wide places of the program. One environment variable,
// AURO_MACHINE_ROOT, moves all of them under one folder so that tests and the
// demo never touch the real machine. Without it: system-wide places when the
// process runs as root, the user's XDG places otherwise.
#pragma once

#include <string>

namespace platform {

// The value of AURO_MACHINE_ROOT, or empty when it is not set.
std::string MachineRoot();

// Folder shared by all users for application data (no trailing separator);
// empty when it cannot be determined.
std::string CommonAppDataDir();

// Desktop shown to the players of this machine.
std::string CommonDesktopDir();

// Top level of the applications menu (where launchers are listed).
std::string CommonStartMenuDir();

// Folder of the entries started at log-on (XDG autostart).
std::string AutostartDir();

// File of the machine's key/value store that stands for the registry.
std::string RegistryStorePath();

// Folder for the run-time files of this session (locks, sockets):
// XDG_RUNTIME_DIR, or else a folder of this user's own in the temporary
// folder ($TMPDIR or /tmp, "auro-<uid>", see EnsurePrivateDir). Empty when
// no such folder can be had.
std::string RuntimeDir();

// Makes sure `path` is a folder that only this user may enter and write:
// created 0700 when missing; a folder of ours with wider rights is narrowed
// to 0700. Empty (refused) when it is a symbolic link, not a folder, or
// belongs to another user; `path` otherwise.
std::string EnsurePrivateDir(const std::string& path);

// The user's home folder.
std::string HomeDir();

// Folder of the running executable, with a trailing separator.
std::string ExecutableDir();

// File name of the running executable, without its folder.
std::string ExecutableName();

// Creates `path` and every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::string& path);

// Appends the path separator unless the text is empty or ends with one.
void AppendBackslash(std::string& path);

// The path separator of this platform.
inline constexpr char kPathSeparator = '/';

}  // namespace platform
