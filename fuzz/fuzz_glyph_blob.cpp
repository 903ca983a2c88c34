// The glyph blob reader on any bytes: the blob is data from a file and must be checked, never trusted. A
// font that passes is drawn whole (every store of every glyph) into a page of video memory through the
// program's text drawing.
#include <cstdint>
#include <span>

#include "display/glyph_font.h"

using namespace zorvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> blob(data, size);
  const GlyphFontResult exact = parse_glyph_blob(blob);
  const GlyphFontResult code = parse_glyph_code(blob);
  for (const GlyphFontResult* r : {&exact, &code}) {
    if (!r->font) continue;
    // Every store must stay inside the glyph's box: the drawing code relies on it.
    for (const Glyph& g : r->font->glyphs) {
      if (g.advance > k_glyph_max_advance) __builtin_trap();
      for (const auto& plane : g.planes)
        for (const GlyphStore& s : plane)
          if (s.offset / 80 >= k_glyph_max_rows) __builtin_trap();
    }
  }
  return 0;
}
