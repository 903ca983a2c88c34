#pragma once
// The font's fixed measures: what every text layout of the show depends on. The designs may change freely
// inside these boxes, the advances never.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvante {

inline constexpr std::size_t k_glyph_count = 37;
// Rows of the glyph cell: 'Q' is the only glyph that reaches its last row.
inline constexpr int k_glyph_cell_rows = 29;
// Widest advance (W) in pixels.
inline constexpr int k_glyph_cell_columns = 20;

struct GlyphMetrics {
  char character;
  uint8_t advance_px;  // multiple of 4: text starts only on 4-pixel columns
  int8_t ink_left;     // first and last pixel column with ink, -1 for the space
  int8_t ink_right;
  int8_t ink_bottom;  // last row with ink (the first is always row 0), -1 for the space
  uint16_t pixels;    // ink pixels: each stored exactly once, so also the glyph's stores
};

// Glyph numbers: 0 to 25 are A to Z, 26 to 35 the digits, 36 the space.
inline constexpr std::array<GlyphMetrics, k_glyph_count> k_glyph_metrics{{
    {'A', 16, 0, 12, 26, 168}, {'B', 16, 0, 11, 26, 215}, {'C', 16, 0, 12, 26, 164},
    {'D', 16, 0, 12, 26, 192}, {'E', 16, 0, 11, 26, 185}, {'F', 12, 0, 10, 26, 141},
    {'G', 16, 0, 12, 26, 193}, {'H', 16, 0, 11, 26, 163}, {'I', 4, 0, 2, 26, 81},
    {'J', 12, 0, 8, 26, 113},  {'K', 16, 0, 12, 26, 187}, {'L', 12, 0, 10, 26, 100},
    {'M', 16, 0, 14, 26, 256}, {'N', 16, 1, 12, 26, 196}, {'O', 16, 0, 14, 26, 185},
    {'P', 16, 0, 11, 26, 165}, {'Q', 16, 0, 14, 28, 210}, {'R', 16, 0, 11, 26, 202},
    {'S', 16, 0, 12, 26, 182}, {'T', 16, 0, 12, 26, 120}, {'U', 16, 0, 11, 26, 174},
    {'V', 16, 0, 12, 26, 150}, {'W', 20, 0, 18, 26, 271}, {'X', 16, 0, 12, 26, 161},
    {'Y', 16, 0, 12, 26, 126}, {'Z', 16, 0, 11, 26, 162}, {'0', 16, 1, 13, 26, 173},
    {'1', 8, 0, 6, 25, 93},    {'2', 12, 0, 10, 25, 153}, {'3', 16, 0, 12, 26, 166},
    {'4', 16, 0, 12, 25, 144}, {'5', 16, 0, 11, 26, 167}, {'6', 16, 0, 11, 26, 190},
    {'7', 16, 0, 11, 25, 118}, {'8', 12, 0, 11, 26, 192}, {'9', 16, 1, 12, 26, 190},
    {' ', 12, -1, -1, -1, 0},
}};

// The 12 ink colours: palette entries 0xF2 to 0xFE without 0xF8. On the grey ramp entry 240 + k shows grey
// 4k, so these are the levels k = 2..7 and 9..14; 0xF0, 0xF1, 0xF8 and 0xFF are never ink.
inline constexpr std::array<uint8_t, 12> k_ink_colours{0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                                       0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};

inline constexpr bool is_ink_colour(uint8_t colour) {
  return colour >= 0xF2 && colour <= 0xFE && colour != 0xF8;
}

}  // namespace zorvante
