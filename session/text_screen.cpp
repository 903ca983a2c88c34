/*
 * Renders the console into a dot picture by redrawing every cell from the font and then laying the
 * cursor over the finished cells, so a call with the cursor off wipes the previous one.
 */
#include "session/text_screen.h"

#include <algorithm>
#include <string>

namespace zorvante {

namespace {

constexpr int k_cursor_first_scanline = 13;
constexpr int k_cursor_last_scanline = 14;

constexpr bool is_line_graphic(uint8_t c) {
  return c >= 0xC0 && c <= 0xDF;
}

}  // namespace

void draw_cell(const ConsoleFont& font, int column, int row, uint8_t c, TextScreen& screen) {
  for (int y = 0; y < TextScreen::k_cell_height; ++y) {
    const uint8_t bits = font.rows[std::size_t(c * ConsoleFont::k_glyph_height + y)];
    // Dots lie scanline after scanline: column 2, row 1, y 3 starts at (16 + 3) * 720 + 18 =
    // 13698. Nothing here checks column or row, so callers must keep them within the console.
    uint8_t* out = screen.dots.data() + (row * TextScreen::k_cell_height + y) * TextScreen::k_width +
                   column * TextScreen::k_cell_width;
    for (int x = 0; x < 8; ++x) out[x] = uint8_t((bits >> (7 - x)) & 1);
    // Writing 0 also clears a joined line left by an earlier glyph.
    out[8] = is_line_graphic(c) ? uint8_t(bits & 1) : uint8_t(0);
  }
}

void draw_text_screen(const TextConsole& console, const ConsoleFont& font, bool cursor_on,
                      TextScreen& screen) {
  for (int r = 0; r < TextConsole::k_rows; ++r) {
    const std::string text = console.row(r);
    // Cells past the end of the row's text are drawn as spaces, overwriting their old dots.
    for (int col = 0; col < TextConsole::k_columns; ++col)
      draw_cell(font, col, r, col < int(text.size()) ? uint8_t(text[std::size_t(col)]) : uint8_t(' '),
                screen);
  }
  if (!cursor_on) return;
  // Clamping keeps the cursor's dots inside the picture: a column of 80 shows at 79.
  const int row = std::clamp(console.cursor_row(), 0, TextConsole::k_rows - 1);
  const int col = std::clamp(console.cursor_column(), 0, TextConsole::k_columns - 1);
  for (int y = k_cursor_first_scanline; y <= k_cursor_last_scanline; ++y) {
    uint8_t* out = screen.dots.data() + (row * TextScreen::k_cell_height + y) * TextScreen::k_width +
                   col * TextScreen::k_cell_width;
    std::fill(out, out + TextScreen::k_cell_width, uint8_t(1));
  }
}

}  // namespace zorvante
