/*
 * Reads the switch from a non-empty AURO_STATS first, then the Statistics registry value, and
 * otherwise says yes; IsOff lower-cases before comparing, so "OFF" also counts.
 */
#include "stats/StatsSwitch.h"

#include <cstdlib>

#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace {

bool IsOff(const std::string& v) {
  const std::string t = platform::ToLowerAscii(v);
  return t == "0" || t == "off" || t == "no" || t == "false";
}

}  // namespace

bool StatisticsWanted(const std::string& registryKey) {
  if (const char* env = std::getenv("AURO_STATS"); env && *env) return !IsOff(env);
  platform::RegistryStore store;
  std::string value;
  if (store.GetString(registryKey, "Statistics", &value)) return !IsOff(value);
  return true;
}
