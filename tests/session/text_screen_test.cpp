// The text screen: glyphs in 9x16 cells, the ninth column of the line-drawing characters, and the cursor.
#include "session/text_screen.h"

#include <gtest/gtest.h>

namespace zorvante {
namespace {

// Every glyph a column pattern: dots 0 and 7 lit on every scanline.
ConsoleFont edge_font() {
  ConsoleFont f;
  f.rows.fill(0x81);
  return f;
}

uint8_t dot(const TextScreen& s, int x, int y) {
  return s.dots[std::size_t(y * TextScreen::k_width + x)];
}

TEST(TextScreen, CellsAreNineDotsWideAndOnlyLineGraphicsFillTheNinth) {
  EXPECT_EQ(TextScreen::k_width, 720);
  EXPECT_EQ(TextScreen::k_height, 400);
  const ConsoleFont font = edge_font();
  struct Case {
    uint8_t c;
    bool ninth;
  };
  for (const Case& k : {Case{'A', false}, Case{0xBF, false}, Case{0xC0, true}, Case{0xC4, true},
                        Case{0xDF, true}, Case{0xE0, false}}) {
    TextScreen screen;
    draw_cell(font, 3, 2, k.c, screen);
    const int x0 = 3 * 9, y0 = 2 * 16 + 7;
    EXPECT_EQ(dot(screen, x0, y0), 1) << int(k.c);
    EXPECT_EQ(dot(screen, x0 + 7, y0), 1) << int(k.c);
    EXPECT_EQ(dot(screen, x0 + 8, y0), k.ninth ? 1 : 0) << int(k.c);
    EXPECT_EQ(dot(screen, x0 + 9, y0), 0) << "the next cell is untouched";
  }
}

TEST(TextScreen, TheConsoleTextAndTheCursorUnderIt) {
  ConsoleFont font;  // blank glyphs, except 'X' all lit
  for (int y = 0; y < 16; ++y) font.rows[std::size_t('X' * 16 + y)] = 0xFF;
  TextConsole console;
  for (const char c : std::string("X\r\n X")) console.put(uint8_t(c));
  TextScreen on, off;
  draw_text_screen(console, font, true, on);
  draw_text_screen(console, font, false, off);
  EXPECT_EQ(dot(on, 0, 0), 1);
  EXPECT_EQ(dot(on, 3, 16), 0) << "row 1, column 0 is a space";
  EXPECT_EQ(dot(on, 9 + 3, 16 + 3), 1) << "row 1, column 1";
  // The cursor stands after the second X: row 1, column 2, scanlines 13 and 14.
  const int cx = 2 * 9 + 4;
  EXPECT_EQ(dot(on, cx, 16 + 12), 0);
  EXPECT_EQ(dot(on, cx, 16 + 13), 1);
  EXPECT_EQ(dot(on, cx, 16 + 14), 1);
  EXPECT_EQ(dot(on, cx, 16 + 15), 0);
  EXPECT_EQ(dot(off, cx, 16 + 13), 0);
  EXPECT_TRUE(cursor_blink_on(0));
  EXPECT_TRUE(cursor_blink_on(15));
  EXPECT_FALSE(cursor_blink_on(16));
  EXPECT_TRUE(cursor_blink_on(32));
}

}  // namespace
}  // namespace zorvante
