#pragma once
// One flat-coloured triangle into the drawing page of Mode X. The triangle is cut at its middle vertex's row;
// each half is filled row by row with spans that follow the left edge as a linear address (y * 320 + x) and
// carry their own length, both stepped in fixed point with a 32-bit fraction whose carries move them by one.
// Spans reach two pixels past the right edge in the upper half and one in the lower half.
#include <array>
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr int k_screen_rows = 200;
inline constexpr uint16_t k_screen_row_bytes = 320;  // a row of the screen counted as one byte per pixel

// Entry y is y * 320, the linear address of screen row y.
using RowOffsetTable = std::array<uint16_t, k_screen_rows>;

struct ScreenPoint {
  uint16_t x = 0;
  uint16_t y = 0;
};

// A step per row: the integer part moves with the row advance, the fraction's carries are added (or, for a
// negative difference, subtracted).
struct Slope {
  int16_t integer = 0;
  uint32_t fraction = 0;
  bool backwards = false;
};

// The integer part of |difference| / height (negated for a negative difference) and the truncated 32-bit
// fraction floor((|difference| mod height) * 2^32 / height). The height is positive.
Slope slope_division(int32_t difference, uint16_t height);

void build_row_offset_table(RowOffsetTable& table);

// Fills the triangle into the page that draw_seg names. The vertices must lie on the screen (no clipping);
// their order does not matter. Three equal x or three equal y draw nothing. The map mask is left as the last
// byte written needed.
void fill_triangle(Program& p, const RowOffsetTable& row_offset_table, ScreenPoint a, ScreenPoint b,
                   ScreenPoint c, uint8_t colour);

}  // namespace zorvante
