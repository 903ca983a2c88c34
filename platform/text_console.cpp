/*
 * Keeps a grid of character bytes and a cursor that put() moves, scrolling as soon as the cursor
 * leaves the last row.
 */
#include "platform/text_console.h"

#include <algorithm>

namespace zorvante {

void TextConsole::clear() {
  cells_ = blank_cells();
  row_ = 0;
  column_ = 0;
  ++clears_;
  // Runs last, so the callback finds the screen already blank.
  if (on_clear_) on_clear_();
}

void TextConsole::scroll() {
  std::copy(cells_.begin() + k_columns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - k_columns, cells_.end(), uint8_t(' '));
  row_ = k_rows - 1;
}

void TextConsole::put(uint8_t c) {
  if (output_) output_(c);
  switch (c) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      // Line feed keeps the column; only CR or a wrap returns it to 0.
      if (++row_ == k_rows) scroll();
      return;
    case 0x08:
      if (column_ > 0) --column_;
      return;
    case 0x07:
      return;
    default:
      break;
  }
  cells_[std::size_t(row_ * k_columns + column_)] = c;
  if (++column_ == k_columns) {
    column_ = 0;
    if (++row_ == k_rows) scroll();
  }
}

std::string TextConsole::row(int r) const {
  const auto first = cells_.begin() + r * k_columns;
  std::string s(first, first + k_columns);
  // For a blank row npos + 1 is 0, which erases the whole string.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string TextConsole::text() const {
  int last = -1;
  for (int r = 0; r < k_rows; ++r)
    if (!row(r).empty()) last = r;
  std::string s;
  for (int r = 0; r <= last; ++r) {
    if (r) s += '\n';
    s += row(r);
  }
  return s;
}

}  // namespace zorvante
