#include "show/effects_group/grey_sequence.h"

#include <array>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// Entries 0 to 15 become the grey ramp, 16 i in 8-bit components (DAC 4 i); the other entries keep what the
// buffer held, and the frames never use them.
void set_grey_ramp(std::array<uint8_t, k_palette_buffer_bytes>& buffer) {
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t c = 0; c < 3; ++c) buffer[k_colour_map_offset + 3 * i + c] = uint8_t(16 * i);
}

// Byte i of a frame holds pixel 2 i in its low nibble and pixel 2 i + 1 in its high nibble; each pixel gets
// its own plane selection.
void unpack_frame(Machine& m, uint16_t source_seg, uint16_t page) {
  for (uint16_t i = 0; i < k_grey_frame_bytes; ++i) {
    const uint8_t b = m.memory().read8(source_seg, i);
    const uint16_t n = uint16_t(2 * i);
    select_pixel_plane(m, n);
    m.memory().write8(page, uint16_t(n >> 2), uint8_t(b & 15));
    select_pixel_plane(m, uint16_t(n + 1));
    m.memory().write8(page, uint16_t((n + 1) >> 2), uint8_t(b >> 4));
  }
}

}  // namespace

void run_grey_sequence(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;

  set_grey_ramp(g.palette_buffer_a);
  upload_palette_a(p);

  // The first pass shows the page the step before left cleared; each later one shows the frame the pass
  // before drew, so the seventh frame is drawn but never shown.
  for (g.sequence_counter = 0; g.sequence_counter < k_grey_frame_count; ++g.sequence_counter) {
    show_page_number(m, uint8_t(g.page_toggle & 1));
    g.page_toggle = uint8_t(g.page_toggle + 1);
    stream_read(p, p.globals.buffer_seg, 0, k_grey_frame_bytes);
    unpack_frame(m, p.globals.buffer_seg, hidden_page_segment(g));
    wait_frames(p, k_grey_frame_hold);
    if (esc_pressed(m)) {
      // The key is let go before the program ends.
      while (esc_pressed(m)) {
      }
      normal_exit(p);
    }
  }

  fade_out_palette_a(p);
  clear_video_memory(m);
}

}  // namespace zorvante
