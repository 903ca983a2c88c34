#pragma once
// The picture zoom shared by the captioned pictures and the polygon logo picture: one frame covers the hidden
// page with 160x100 blocks of 2x2 pixels, sampling a 320x200 picture with a step of 1 + zoom_factor / 65536
// source pixels per block in both directions. The view's top edge stays on the picture's top row; its left
// edge moves from near column 0 to zoom_anchor_x as the factor falls to 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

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
// The CRTC start address is not touched: showing the page is the caller's business. The fast path samples
// the blocks in the show's order and writes whole rows; its exact rule, block by block in that order with the
// map mask set for every pass, is tests/show/picture_zoom_exact.h, and picture_zoom_test.cpp runs both.
ZoomResult draw_zoom_frame(Program& p, ZoomState& zoom, uint16_t picture_seg);

// Two planes per write: each byte written covers the two pixels of a block in one row.
inline constexpr std::array<uint8_t, 2> k_zoom_pair_masks{0x03, 0x0C};
// The blocks of a frame in the order the show walks them: byte column by byte column, in each the planes 0
// and 1 pass then the planes 2 and 3 pass, down the column's block rows. visit(c, pass, d, source) gets each
// block's byte column, its pass (the planes k_zoom_pair_masks[pass]), the page offset of its top row and the
// picture offset it samples.
using ZoomBlockVisit = std::function<void(uint16_t c, std::size_t pass, uint16_t d, uint16_t source)>;
void walk_zoom_blocks(uint16_t factor, uint16_t anchor, const ZoomBlockVisit& visit);

}  // namespace zorvante
