// Whether a folder is a safe place to unpack a package into: never the file
// system's root, a system folder, or a folder that holds (or lies inside)
// the program's own state.
#pragma once

#include <string>

// The folder a zip package with root folder `zipRootPath` is unpacked into
// is `installDir` + `zipRootPath`. Returns why unpacking there is unsafe (an
// English reason for the log), or the empty text when it is not:
//  - `installDir` is "/" (the game would be unpacked next to the system);
//  - the target is a system folder or lies in one (/bin, /boot, /dev, /etc,
//    /lib*, /proc, /run, /sbin, /sys, /usr, /var);
//  - `installDir` is a folder that holds the program's state (the machine
//    root, the common data folder, the registry store's folder), the target
//    holds part of that state, or lies inside the data folder or the
//    store's folder.
// Paths are compared after making them absolute and resolving links.
std::string UnsafeInstallPlace(const std::string& installDir, const std::string& zipRootPath);

// The install folder for a download folder that may not exist yet: its
// parent, absolute and without "." or ".." steps, with a trailing "/".
std::string InstallDirOf(const std::string& downloadDir);
