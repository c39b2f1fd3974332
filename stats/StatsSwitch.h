// Whether usage statistics may be sent: on unless switched off by the
// environment (AURO_STATS=0, also "off", "no", "false") or by the machine's
// setting (value "Statistics" = "0" under the program's registry key). The
// environment, when set, decides over the setting.
#pragma once

#include <string>

bool StatisticsWanted(const std::string& registryKey);
