// The record an installation keeps beside the game: every file it unpacked
// (relative path, size and CRC-32 from the package's directory), the folders
// it made, the version, where the package came from, and what else it wrote
// (registry values, launchers, log-on entries). Verify, repair, uninstall,
// the list of installed games and the offline start read it.
//
// The file is text, one record a line, fields separated by a tab; a field's
// backslash, tab, carriage return and line feed are written as "\\", "\t",
// "\r" and "\n". The first line names the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/ZipUnpacker.h"

struct ManifestFile {
  std::string path;  // relative to the install folder, "/" separated
  uint64_t size = 0;
  uint32_t crc = 0;
  bool link = false;  // a symbolic link: size and CRC are of its target text
};

struct ManifestValue {
  std::string key;
  std::string name;
  std::string value;
};

struct InstallManifest {
  int gameId = 0;
  std::string gameName;
  std::string version;
  std::string installDir;  // absolute, with a trailing "/"
  std::string rootFolder;  // the package's root folder (may be empty)
  std::string package;     // the package file in the download folder, absolute
  std::string packageUrl;  // where it was downloaded from
  std::string packageSha256;
  uint64_t packageSize = 0;
  std::string gamePath;  // what the launch starts (absolute); may be empty
  std::vector<std::string> folders;  // relative; parents before children
  std::vector<ManifestFile> files;
  std::vector<ManifestValue> registry;  // values the install wrote
  std::vector<std::string> launchers;   // launcher names (".lnk" names)
  std::vector<ManifestValue> logon;     // log-on entries written (key is the Run key)
};

// The manifest's file for a game installed into `installDir`:
// installDir + "auro-install-<gameId>.manifest". Empty for an empty folder.
std::string ManifestPathFor(const std::string& installDir, int gameId);

// Fills `manifest.folders` and `manifest.files` from what an unpacking put in
// place: every folder entry and every parent folder of a file or link.
void AddUnpacked(InstallManifest& manifest, const std::vector<UnpackedEntry>& unpacked);

// The bytes the installed files take (sum of the recorded sizes).
uint64_t InstalledSize(const InstallManifest& manifest);

std::string ManifestText(const InstallManifest& manifest);
// False with `problem` set (line number and what is wrong) when the text is
// not a manifest of this format.
bool ParseManifest(const std::string& text, InstallManifest& manifest, std::string* problem = nullptr);

// Durable write (temporary file, flushed, renamed into place).
bool WriteManifest(const std::string& path, const InstallManifest& manifest);
// False with `problem` set when the file cannot be read or parsed.
bool ReadManifest(const std::string& path, InstallManifest& manifest, std::string* problem = nullptr);
