#include "show/picture_zoom.h"

#include <array>

#include "display/display.h"
#include "frame/program.h"

namespace zorvante {

namespace {

constexpr uint16_t k_picture_width = 320;
constexpr uint16_t k_row_bytes = 80;
constexpr uint16_t k_block_row_bytes = 2 * k_row_bytes;  // a block is two pixel rows tall
constexpr uint16_t k_byte_columns = 80;
// Two planes per write: each byte written covers the two pixels of a block in one row.
constexpr std::array<uint8_t, 2> k_pair_masks{0x03, 0x0C};

}  // namespace

ZoomResult draw_zoom_frame(Program& p, ZoomState& zoom, uint16_t picture_seg) {
  p.globals.draw_seg ^= k_page_toggle;
  if (zoom.zoom_factor == 0) return ZoomResult::finished;

  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t page = p.globals.draw_seg;
  const uint16_t factor = zoom.zoom_factor;
  const uint16_t anchor = zoom.zoom_anchor_x;

  // The view's left edge: the anchor less the anchor scaled by the factor (the product's high word), so a
  // factor near 65536 starts near column 0 and a factor of 0 starts at the anchor.
  uint16_t column = uint16_t(anchor - uint16_t((uint32_t(factor) * anchor) >> 16));
  uint16_t horizontal = 0;
  uint16_t vertical = 0;  // runs on through the whole frame: the skipped rows stagger across block columns

  for (uint16_t c = 0; c < k_byte_columns; ++c) {
    for (const uint8_t mask : k_pair_masks) {
      set_plane_mask(m, mask);
      uint16_t source = column;
      for (uint16_t d = c; d < k_page_bytes; d = uint16_t(d + k_block_row_bytes)) {
        const uint8_t pixel = memory.read8(picture_seg, source);
        memory.write8(page, d, pixel);
        memory.write8(page, uint16_t(d + k_row_bytes), pixel);
        const uint16_t sum = uint16_t(vertical + factor);
        if (sum < vertical) source = uint16_t(source + k_picture_width);  // carry: skip a source row
        vertical = sum;
        source = uint16_t(source + k_picture_width);
      }
      const uint16_t sum = uint16_t(horizontal + factor);
      column = uint16_t(column + 1 + (sum < horizontal ? 1 : 0));  // carry: skip a source column
      horizontal = sum;
    }
  }

  zoom.zoom_factor = uint16_t(zoom.zoom_factor - zoom.zoom_step);
  return ZoomResult::drawn;
}

}  // namespace zorvante
