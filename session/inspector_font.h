#pragma once
// The inspector's own small font: ASCII 32 to 126 in cells of 6x8 dots, each glyph 5 dots wide (the sixth
// column is the space between letters), capitals and digits 7 rows tall, descenders in the eighth row.
#include <array>
#include <cstdint>

namespace zorvante {

inline constexpr int k_inspector_glyph_width = 6;  // the advance from one letter to the next
inline constexpr int k_inspector_glyph_height = 8;
inline constexpr char k_inspector_first_char = ' ';
inline constexpr char k_inspector_last_char = '~';

// One byte a row, top row first; bit 4 is the leftmost dot, bit 0 the fifth.
using InspectorGlyph = std::array<uint8_t, k_inspector_glyph_height>;

// The glyph of `c`; a character outside 32..126 draws as '?'.
const InspectorGlyph& inspector_glyph(char c);

}  // namespace zorvante
