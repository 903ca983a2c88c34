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
  friend bool operator==(const GlyphImage&, const GlyphImage&) = default;
};

// All 37 glyphs, in glyph order, shaded from their designs. Integer arithmetic only: the same bytes on
// every host.
std::array<GlyphImage, k_glyph_count> shade_glyph_images();

// All 37 glyphs as the blob draws them: shaded, then with their shades fitted to the colour runs the blob
// has room for (fit_colour_runs), so that one store per pixel fills it exactly.
std::array<GlyphImage, k_glyph_count> render_glyph_images();

}  // namespace zorvante
