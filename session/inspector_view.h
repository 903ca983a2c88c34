#pragma once
// The inspector as a picture, the same in every front end: the shown frame, all of video memory laid out as
// the show's pages, the DAC, the VGA registers, the music as a tracker shows it, the voices and the step's
// own values, drawn in RGBA at a fixed size with the inspector's own font. A front end presents the picture
// and, for a pointer over it, the hover text. Drawing reads only, as gathering does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"
#include "session/inspector.h"

namespace zorvante {

// Pixels row by row, top row first; the four bytes of each pixel lie in memory as red, green, blue and alpha
// (always 255), the byte order of SDL's RGBA32 and of a browser's ImageData.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct InspectorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  constexpr bool contains(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

// Where each part lies in the picture.
namespace inspector_layout {
inline constexpr int k_width = 1280;
inline constexpr int k_height = 960;
// The shown frame's 320 pixels by 400 scanlines, each pixel 2 wide and 1 tall: the VGA's 640x400 dots.
inline constexpr int k_picture_scale_x = 2;
inline constexpr int k_picture_scale_y = 1;
inline constexpr InspectorRect k_picture{8, 20, VgaFrame::k_width* k_picture_scale_x,
                                         VgaFrame::k_scanlines* k_picture_scale_y};
// Video memory as Mode X rows: one row is 80 addresses of all four planes, 320 pixels (plane p of address a
// is pixel 4 (a mod 80) + p of row a / 80), each pixel one dot. Page 0 (offset 0) and page 1 (0x3E80) are
// 200 rows each; the rest of the 64 KB (0x7D00 to 0xFFFF, 419.2 rows) lies in two columns of 210 rows.
struct VideoMemoryRegion {
  InspectorRect rect;
  uint32_t first_address;
  uint32_t end_address;  // one past the last
};
inline constexpr int k_row_addresses = 80;
inline constexpr std::array<VideoMemoryRegion, 4> k_video_memory{{
    {{8, 452, 320, 200}, 0x0000, 0x3E80},
    {{336, 452, 320, 200}, 0x3E80, 0x7D00},
    {{8, 676, 320, 210}, 0x7D00, 0x7D00 + 210 * k_row_addresses},
    {{336, 676, 320, 210}, 0x7D00 + 210 * k_row_addresses, 0x10000},
}};
// The DAC as 16 rows of 16 entries (entry 16 row + column), each cell 13x13 dots on a 14-dot pitch.
inline constexpr int k_dac_cell_pitch = 14;
inline constexpr int k_dac_cell_size = 13;
inline constexpr InspectorRect k_dac{672, 20, 16 * k_dac_cell_pitch, 16 * k_dac_cell_pitch};
// Text panels, 6x8 letters on a 10-dot line.
inline constexpr int k_line_height = 10;
inline constexpr InspectorRect k_registers{912, 20, 360, 224};
inline constexpr InspectorRect k_music{672, 256, 600, 350};
inline constexpr InspectorRect k_voices{672, 616, 600, 180};
inline constexpr InspectorRect k_step{672, 806, 600, 146};
// Rows of the pattern shown around the playing row (15 above, the row, 15 below).
inline constexpr int k_rows_around = 15;
}  // namespace inspector_layout

// Draws the inspector of `state` into `out` (resized to k_width x k_height), with `shown` as the frame's
// picture (the frame on_shown was given) and video memory read from `machine`, whose state `state` was
// gathered from. A frame without a picture (a timing-only frame, text mode) leaves the picture area grey.
void draw_inspector(const InspectorState& state, const VgaFrame& shown, const Machine& machine,
                    RgbaImage& out);

// The DAC entry whose cell lies under (x, y) of the picture, if any.
std::optional<int> inspector_dac_entry_at(int x, int y);

// What lies under (x, y): a DAC cell, a pixel of the frame or a byte of video memory, with the palette entry
// it shows and a line for the front end to show ("entry 37: 63 12 0", "frame 120,57 entry 37: 63 12 0",
// "video memory 0x3E80 plane 2 entry 37: 63 12 0").
struct InspectorHover {
  int entry = 0;
  std::string text;
};
std::optional<InspectorHover> inspector_hover(const InspectorState& state, const VgaFrame& shown,
                                              const Machine& machine, int x, int y);

// The inspector as a front end shows it: the state and the picture of the frame it was drawn for last, drawn
// anew only for another frame.
class InspectorPicture {
 public:
  // Draws the inspector of shown frame `frame`, whose picture is `shown`, unless it holds that frame's
  // already; true when it drew. The session's machine must be at that frame (the front end is in its
  // on_shown turn).
  bool draw(Session& session, uint64_t frame, const VgaFrame& shown);
  // Draws anew at the next draw, whatever the frame (after a seek, or when the inspector opens).
  void forget() { frame_.reset(); }
  std::optional<uint64_t> frame() const { return frame_; }
  const RgbaImage& picture() const { return picture_; }
  // What lies under (x, y) of the picture, read from `machine`, which must still be at frame().
  std::optional<InspectorHover> hover(const Machine& machine, const VgaFrame& shown, int x, int y) const {
    return inspector_hover(state_, shown, machine, x, y);
  }

 private:
  std::optional<uint64_t> frame_;
  InspectorState state_;
  RgbaImage picture_;
};

}  // namespace zorvante
