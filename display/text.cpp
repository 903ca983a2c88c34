#include "display/text.h"

#include "display/display.h"
#include "display/glyph_font.h"

namespace zorvante {

uint8_t draw_glyph(Machine& m, const GlyphFont& font, uint8_t glyph, uint16_t segment, uint16_t dest) {
  if (glyph >= k_font_glyph_count) return 0;
  const Glyph& g = font.glyphs[glyph];
  for (int plane = 0; plane < 4; ++plane) {
    // One word write: sequencer index 2 (map mask) in the low byte, the plane's bit in the high byte.
    m.out16(k_sequencer_index, uint16_t(0x0002 | (0x0100 << plane)));
    // Every store lies inside the glyph's cell, which the font reader checks.
    m.memory().write_stores(segment, dest, k_glyph_max_rows * 80, g.planes[std::size_t(plane)]);
  }
  return g.advance;
}

uint16_t draw_text(Machine& m, const GlyphFont& font, uint16_t segment, std::string_view text,
                   uint16_t dest) {
  for (const char c : text) {
    if (c == 0) break;
    dest = uint16_t(dest + draw_glyph(m, font, glyph_index(uint8_t(c)), segment, dest));
  }
  return dest;
}

}  // namespace zorvante
