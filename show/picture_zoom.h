#pragma once
// The picture zoom shared by the captioned pictures and the polygon logo picture: one frame covers the hidden
// page with 160x100 blocks of 2x2 pixels, sampling a 320x200 picture with a step of 1 + zoom_factor / 65536
// source pixels per block in both directions. The view's top edge stays on the picture's top row; its left
// edge moves from near column 0 to zoom_anchor_x as the factor falls to 0.
#include <cstdint>

namespace zorvante {

struct Program;

// One record per user, kept between calls. The user sets all three before the first call and resets
// zoom_factor to start a new zoom.
struct ZoomState {
  uint16_t zoom_factor = 0;  // sampling step beyond one pixel per block, in 1/65536; 0: the zoom has finished
  uint16_t zoom_step = 0;    // subtracted from zoom_factor after each drawn frame
  uint16_t zoom_anchor_x = 0;  // the source column the view starts at once the factor reaches 0
};

enum class ZoomResult : uint8_t { drawn, finished };

// Toggles draw_seg (XOR 0x3E8); unless zoom_factor is 0, draws one complete frame of the 64,000-byte picture
// at picture_seg:0 (320x200 palette indices, row-major, top row first) into the page draw_seg now names and
// lowers zoom_factor by zoom_step. After a drawn frame the sequencer map mask is left at 12 (planes 2 and 3).
// The CRTC start address is not touched: showing the page is the caller's business.
ZoomResult draw_zoom_frame(Program& p, ZoomState& zoom, uint16_t picture_seg);
// The exact rule draw_zoom_frame implements, block by block in the show's order with the map mask set for
// every pass; the fast one samples in that order and writes whole rows.
ZoomResult draw_zoom_frame_exact(Program& p, ZoomState& zoom, uint16_t picture_seg);

}  // namespace zorvante
