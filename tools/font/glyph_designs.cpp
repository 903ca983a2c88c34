#include "tools/font/glyph_image.h"

namespace zorvante {

std::array<GlyphImage, k_glyph_count> render_glyph_images() {
  // Placeholder blocks: a left bar and top and bottom bars spanning each glyph's ink box.
  std::array<GlyphImage, k_glyph_count> images{};
  for (std::size_t g = 0; g < k_glyph_count; ++g) {
    const GlyphMetrics& m = k_glyph_metrics[g];
    if (m.ink_left < 0) continue;
    for (int y = 0; y <= m.ink_bottom; ++y) {
      for (int x = m.ink_left; x <= m.ink_right; ++x) {
        const bool bar = x < m.ink_left + 2 || y < 2 || y > m.ink_bottom - 2;
        if (bar) images[g].colour[std::size_t(y)][std::size_t(x)] = k_ink_colours[std::size_t(y * 12 / k_glyph_cell_rows)];
      }
    }
  }
  return images;
}

}  // namespace zorvante
