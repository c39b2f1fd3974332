// Reads the version record of an executable file (see app/VersionRecord.h):
// the fixed information and the twelve texts of the string table that suits
// the user's language.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace UTL {

// The 52-byte fixed information, field by field.
struct FixedFileInfo {
  uint32_t signature = 0;
  uint32_t strucVersion = 0;
  uint32_t fileVersionMS = 0;
  uint32_t fileVersionLS = 0;
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
  uint32_t fileFlagsMask = 0;
  uint32_t fileFlags = 0;
  uint32_t fileOS = 0;
  uint32_t fileType = 0;
  uint32_t fileSubtype = 0;
  uint32_t fileDateMS = 0;
  uint32_t fileDateLS = 0;
};

class CUtlFileVersion {
 public:
  CUtlFileVersion();
  virtual ~CUtlFileVersion();

  // Zeroes the fixed information and empties the twelve texts.
  virtual void Reset();

  // The record of the running executable.
  bool ReadOwnModule();
  // The record of the executable at `path`; false when it has none or it
  // cannot be read.
  bool Read(const std::string& path);
  // The record from its bytes, choosing the string table for `userLanguage`.
  bool ReadRecord(const std::string& bytes, uint16_t userLanguage);

  FixedFileInfo FixedInfo;
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string OriginalFileName;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  std::string LegalTrademarks;
  std::string PrivateBuild;
  std::string SpecialBuild;
};

}  // namespace UTL
