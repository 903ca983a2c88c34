#pragma once
// A glyph as pixels: the form the designs are rendered into and the encoder turns into a glyph routine.
#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/font/glyph_metrics.h"

namespace zorvante {

struct GlyphImage {
  // Palette entry per pixel, 0 where the glyph leaves the screen as it is.
  std::array<std::array<uint8_t, k_glyph_cell_columns>, k_glyph_cell_rows> colour{};
};

// All 37 glyphs, in glyph order, rendered from their designs. Integer arithmetic only: the same bytes on
// every host.
std::array<GlyphImage, k_glyph_count> render_glyph_images();

}  // namespace zorvante
