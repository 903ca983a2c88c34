#include "show/effects_group/animation.h"

#include <cstdint>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

constexpr uint8_t k_pictures = 8;
constexpr uint16_t k_picture_bytes = 64'000;
constexpr int k_frames_per_picture = 30;
constexpr uint16_t k_page_1_seg = k_video_seg + k_page_toggle;

}  // namespace

void run_animation(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;

  // sequence_counter is 0 here: no earlier step uses it. Everything below depends only on the parity of
  // page_toggle, so a picture is always shown with its own colour map whichever page it lands on.
  while (g.sequence_counter < k_pictures) {
    stream_read_bytes(p, (g.page_toggle & 1) == 0 ? g.palette_buffer_a : g.palette_buffer_b);
    stream_read(p, p.globals.buffer_seg, 0, k_picture_bytes);
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    // The page drawn in the previous pass (the first pass shows the page the sweep left cleared), and in the
    // same retrace the colour map read in the previous pass.
    // Deliberate: the new start address is written once the retrace has begun, not before it. A card that
    // latches the start address at the retrace shows both from the same frame either way; this machine takes
    // the start address at the start of the display, so a flip written before the retrace would show each
    // picture for one frame under the colour map of the picture before it.
    show_page_number(m, uint8_t(g.page_toggle & 1));
    ++g.page_toggle;
    uint16_t page = k_video_seg;
    if (g.page_toggle & 1) {
      upload_palette_b(p);
      page = k_page_1_seg;
    } else {
      upload_palette_a(p);
    }
    copy_picture_to_page(m, p.globals.buffer_seg, page);
    wait_frames(p, k_frames_per_picture);
    ++g.sequence_counter;
  }

  // The seventh picture is on screen with its colour map in palette_buffer_a. The eighth, drawn into page 0,
  // shows only after the fade, nearly black, until the clear.
  fade_out_palette_a(p);
  show_page_number(m, 0);
  clear_video_memory(m);
}

}  // namespace zorvante
