/*
 * Thin wrappers that open a fresh registry store for each call and set, read or delete one string
 * value, logging only successful writes.
 */
#include "install/ShellHelpers.h"
#include "log/LogManager.h"
#include "platform/RegistryStore.h"

bool WriteRegString(const std::string& keyPath, const std::string& valueName,
                    const std::string& value) {
  platform::RegistryStore store;
  if (!store.SetString(keyPath, valueName, value)) return false;
  AppLog("WriteReg ok strReg :%s,strKey :%s,strValue :%s\n", keyPath.c_str(), valueName.c_str(),
         value.c_str());
  return true;
}

bool ReadRegString(const std::string& keyPath, const std::string& valueName, std::string& out) {
  platform::RegistryStore store;
  // The value is read into a local first, so `out` stays untouched when the lookup fails.
  std::string value;
  if (!store.GetString(keyPath, valueName, &value)) return false;
  out = std::move(value);
  return true;
}

bool DeleteRegValue(const std::string& keyPath, const std::string& valueName) {
  platform::RegistryStore store;
  return store.DeleteValue(keyPath, valueName);
}
