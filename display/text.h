#pragma once
// Text in the glyph font, drawn into the page that draw_seg names. Only ink pixels are stored, plane by
// plane; the map mask is left selecting plane 3.
#include <cstdint>
#include <string_view>

namespace zorvante {

struct Program;

// Draws glyph `glyph` (0..36) with its top-left corner at byte `dest` of `segment`; returns its advance in
// 4-pixel columns. Numbers above 36 name no glyph: nothing is drawn and the advance is 0.
uint8_t draw_glyph(Program& p, uint8_t glyph, uint16_t segment, uint16_t dest);
// Draws the bytes of `text` up to its end or its first zero byte from `dest` in draw_seg; returns the
// destination just after the last glyph.
uint16_t draw_text(Program& p, std::string_view text, uint16_t dest);

}  // namespace zorvante
