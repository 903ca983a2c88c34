#pragma once
// Text in the glyph font, drawn into a page of video memory. Only ink pixels are stored, plane by plane; the
// map mask is left selecting plane 3.
#include <cstdint>
#include <string_view>

#include "display/glyph_font.h"
#include "platform/machine.h"

namespace zorvante {

// Draws glyph `glyph` (0..36) with its top-left corner at byte `dest` of `segment`; returns its advance in
// 4-pixel columns. Numbers above 36 name no glyph: nothing is drawn and the advance is 0.
uint8_t draw_glyph(Machine& m, const GlyphFont& font, uint8_t glyph, uint16_t segment, uint16_t dest);
// Draws the bytes of `text` up to its end or its first zero byte from `dest` in `segment` (the show passes
// draw_seg); returns the destination just after the last glyph.
uint16_t draw_text(Machine& m, const GlyphFont& font, uint16_t segment, std::string_view text, uint16_t dest);

}  // namespace zorvante
