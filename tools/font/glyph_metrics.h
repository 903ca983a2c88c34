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
};

// Glyph numbers: 0 to 25 are A to Z, 26 to 35 the digits, 36 the space.
inline constexpr std::array<GlyphMetrics, k_glyph_count> k_glyph_metrics{{
    {'A', 16, 0, 12, 26},  {'B', 16, 0, 11, 26}, {'C', 16, 0, 12, 26}, {'D', 16, 0, 12, 26},
    {'E', 16, 0, 11, 26},  {'F', 12, 0, 10, 26}, {'G', 16, 0, 12, 26}, {'H', 16, 0, 11, 26},
    {'I', 4, 0, 2, 26},    {'J', 12, 0, 8, 26},  {'K', 16, 0, 12, 26}, {'L', 12, 0, 10, 26},
    {'M', 16, 0, 14, 26},  {'N', 16, 1, 12, 26}, {'O', 16, 0, 14, 26}, {'P', 16, 0, 11, 26},
    {'Q', 16, 0, 14, 28},  {'R', 16, 0, 11, 26}, {'S', 16, 0, 12, 26}, {'T', 16, 0, 12, 26},
    {'U', 16, 0, 11, 26},  {'V', 16, 0, 12, 26}, {'W', 20, 0, 18, 26}, {'X', 16, 0, 12, 26},
    {'Y', 16, 0, 12, 26},  {'Z', 16, 0, 11, 26}, {'0', 16, 1, 13, 26}, {'1', 8, 0, 6, 25},
    {'2', 12, 0, 10, 25},  {'3', 16, 0, 12, 26}, {'4', 16, 0, 12, 25}, {'5', 16, 0, 11, 26},
    {'6', 16, 0, 11, 26},  {'7', 16, 0, 11, 25}, {'8', 12, 0, 11, 26}, {'9', 16, 1, 12, 26},
    {' ', 12, -1, -1, -1},
}};

// The 12 ink colours: palette entries 0xF2 to 0xFE without 0xF8. On the grey ramp entry 240 + k shows grey
// 4k, so these are the levels k = 2..7 and 9..14; 0xF0, 0xF1, 0xF8 and 0xFF are never ink.
inline constexpr std::array<uint8_t, 12> k_ink_colours{0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                                                       0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};

inline constexpr bool is_ink_colour(uint8_t colour) {
  return colour >= 0xF2 && colour <= 0xFE && colour != 0xF8;
}

}  // namespace zorvante
