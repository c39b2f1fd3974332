// Small pieces the two option dialogs share: what a click did, the hit test
// of the small images and the reading of a limit typed into an edit.
#pragma once

#include <string>

// What a click into a dialog asks of its window.
struct DialogClick {
  bool redraw = false;  // something changed: draw the whole dialog again
  int focusEdit = 0;    // control id of the edit that gets the focus (caret at the end), 0: none
};

// A rectangle as (left, top, right, bottom); right and bottom are outside.
struct DialogRect {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The decimal number at the start of `text` (blanks before it skipped); 0 when
// the text does not start with a digit. Large values stop at 999999999.
int LeadingNumber(const std::string& text);

// The message shown next to an edit whose value is 0, empty or not a number.
inline constexpr const char* kNonZeroNumberMessage = "请输入一个非0整数！";
