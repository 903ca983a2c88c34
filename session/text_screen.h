#pragma once
// The VGA's text mode 3 as a monitor shows it: the console's 80x25 cells, 9 dots by 16 scanlines each, make
// a 720x400 picture. The ninth dot column is blank, except for the line-drawing characters 0xC0..0xDF, which
// repeat their eighth column there so that frames and lines join (the attribute controller's line graphics
// setting, on in mode 3). The cursor is the two scanlines 13 and 14 of its cell.
#include <array>
#include <cstdint>
#include <span>

#include "platform/text_console.h"

namespace zorvante {

// 256 glyphs of 8x16 dots in code page 437 order; one byte a scanline, the leftmost dot in bit 7.
struct ConsoleFont {
  static constexpr int k_glyph_height = 16;
  std::array<uint8_t, 256 * k_glyph_height> rows{};
};

struct TextScreen {
  static constexpr int k_cell_width = 9;
  static constexpr int k_cell_height = ConsoleFont::k_glyph_height;
  static constexpr int k_width = TextConsole::k_columns * k_cell_width;
  static constexpr int k_height = TextConsole::k_rows * k_cell_height;
  // 1 where the dot shows the foreground colour, 0 for the background.
  std::array<uint8_t, k_width * k_height> dots{};
};

// Draws cell (column, row) with glyph `c` into `screen`.
void draw_cell(const ConsoleFont& font, int column, int row, uint8_t c, TextScreen& screen);
// Draws the whole console, with the cursor where the console's is when `cursor_on`.
void draw_text_screen(const TextConsole& console, const ConsoleFont& font, bool cursor_on,
                      TextScreen& screen);

// The VGA cursor blinks every 16 refreshes: on for 16, off for 16.
constexpr bool cursor_blink_on(uint64_t refresh) {
  return (refresh / 16) % 2 == 0;
}

}  // namespace zorvante
