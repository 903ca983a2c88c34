#pragma once
// The exact rule draw_zoom_frame implements, for the test that runs both on the same pictures and zooms
// (picture_zoom_test.cpp): block by block in the show's order, the map mask set for every pass, each block's
// pixel read from the picture and written to both of its rows.
#include <cstddef>
#include <cstdint>

#include "display/display.h"
#include "program/program.h"
#include "show/picture_zoom.h"

namespace zorvante::testing {

inline ZoomResult draw_zoom_frame_exact(Program& p, ZoomState& zoom, uint16_t picture_seg) {
  p.globals.draw_seg ^= k_page_toggle;
  if (zoom.zoom_factor == 0) return ZoomResult::finished;

  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t page = p.globals.draw_seg;
  constexpr uint16_t k_row_bytes = 80;
  std::size_t mask_set = k_zoom_pair_masks.size();
  walk_zoom_blocks(zoom.zoom_factor, zoom.zoom_anchor_x,
                   [&](uint16_t, std::size_t pass, uint16_t d, uint16_t source) {
                     if (pass != mask_set) set_plane_mask(m, k_zoom_pair_masks[pass]);
                     mask_set = pass;
                     const uint8_t pixel = memory.read8(picture_seg, source);
                     memory.write8(page, d, pixel);
                     memory.write8(page, uint16_t(d + k_row_bytes), pixel);
                   });

  zoom.zoom_factor = uint16_t(zoom.zoom_factor - zoom.zoom_step);
  return ZoomResult::drawn;
}

}  // namespace zorvante::testing
