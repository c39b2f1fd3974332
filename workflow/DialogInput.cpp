/*
 * Parses the number typed into a dialog's limit edit.
 */
#include "workflow/DialogInput.h"

int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Below 100000000 one more digit cannot overflow. For "1000000000", nine digits reach
    // 100000000, so the tenth clamps.
    if (value < 100000000) {
      value = value * 10 + (text[i] - '0');
    } else {
      value = 999999999;
    }
  }
  return value;
}
