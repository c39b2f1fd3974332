// The machine's key/value store that stands for the registry: string values
// under key paths such as "SOFTWARE\\AuroDownloader", shared by every program
// of the machine through one SQLite file. Key paths and value names compare
// without regard to ASCII letter case; the spelling first written is kept for
// display. Values under the Run key are kept as XDG autostart entries, so
// that a program recorded there really starts at log-on.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct RegistryValue {
  std::string key;
  std::string name;
  std::string value;
};

class RegistryStore {
 public:
  // The machine's store (RegistryStorePath(), AutostartDir()).
  RegistryStore();
  // A store of its own (tests): the database file and the autostart folder.
  RegistryStore(std::string databasePath, std::string autostartDir);

  // The key that lists programs started at log-on.
  static constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  // True when `key` names the Run key (any letter case).
  static bool IsRunKey(const std::string& key);
  // The key path without leading and trailing "\"; empty when the path is
  // empty, has an empty part ("a\\\\b") or is not UTF-8.
  static std::string NormalizeKey(const std::string& key);

  // Stores `value` as `name` under `key`, creating the key (and its parents).
  // False on bad input (invalid key, text that is not UTF-8 or holds NUL) or
  // when the store cannot be written.
  bool SetString(const std::string& key, const std::string& name, const std::string& value);

  // False when the key or value does not exist; `out` is set only on success.
  bool GetString(const std::string& key, const std::string& name, std::string* out) const;

  // Deletes one value; true only when the key existed and the value was removed.
  bool DeleteValue(const std::string& key, const std::string& name);

  // Creates a key (and its parents) without values.
  bool CreateKey(const std::string& key);
  bool KeyExists(const std::string& key) const;

  // Every value, ordered by key and name (Run key values included).
  std::vector<RegistryValue> List() const;

  // The autostart file that holds the Run value `name`.
  std::string AutostartFile(const std::string& name) const;

  const std::string& DatabasePath() const { return databasePath_; }

 private:
  bool SetRunValue(const std::string& name, const std::string& value);
  bool GetRunValue(const std::string& name, std::string* out) const;
  bool DeleteRunValue(const std::string& name);

  std::string databasePath_;
  std::string autostartDir_;
};

}  // namespace platform
