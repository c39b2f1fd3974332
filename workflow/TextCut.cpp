/*
 * Walks the UTF-8 text by lead byte, counting one unit per character and two per four-byte
 * character, and returns the longest whole-character prefix within maxChars.
 */
#include "workflow/TextCut.h"

std::string CutToChars(const std::string& utf8, int maxChars) {
  int units = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // A continuation or invalid lead byte counts as one byte and one unit.
    const size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                       : (lead >> 3) == 0x1E ? 4 : 1;
    const int need = len == 4 ? 2 : 1;
    if (units + need > maxChars) return utf8.substr(0, i);
    units += need;
    i += len;
  }
  return utf8;
}
