#include "show/effects_group/palette_sweep.h"

#include <array>
#include <cstdint>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

using PaletteBuffer = std::array<uint8_t, k_palette_buffer_bytes>;

constexpr uint32_t k_picture_position = 367'685;  // the picture's TGA; undoes startup's over-read of the font
constexpr uint16_t k_picture_bytes = 64'000;
constexpr int k_initial_wait_frames = 20;
constexpr uint16_t k_frames = 220;
constexpr uint16_t k_last_sweep_frame = 100;
constexpr uint16_t k_last_fade_in_frame = 50;
constexpr uint16_t k_first_darkening_frame = 120;
constexpr uint8_t k_fade_in_step = 4;  // 8-bit components: one DAC level per frame

// Component c of colour-map entry e of a palette buffer.
constexpr std::size_t component(std::size_t e, std::size_t c) {
  return k_colour_map_offset + 3 * e + c;
}

// Each half of the palette slides down one entry: entry k takes entry k + 1 for k = 0..125, then 128..253.
// Entries 126 and 254 feed their halves and keep their values; 127 and 255 never move.
void shift_palette_down(PaletteBuffer& palette) {
  for (std::size_t first : {std::size_t(0), std::size_t(128)})
    for (std::size_t k = first; k <= first + 125; ++k)
      for (std::size_t c = 0; c < 3; ++c) palette[component(k, c)] = palette[component(k + 1, c)];
}

// The slow darkening: every component of at least 1 goes down by 1.
void darken_palette(PaletteBuffer& palette) {
  for (std::size_t i = k_colour_map_offset; i < palette.size(); ++i)
    if (palette[i] >= 1) palette[i] = uint8_t(palette[i] - 1);
}

// One step of the fade-in: a component below its target rises by 4, any other takes its target, so one that
// passes its target by up to 3 lands on it in the next frame. Starting from black, no component is above
// 4 * (f + 1) after step f, at most 204 after the last step: the byte never wraps, and targets above 204 are
// never reached.
void fade_in_step(PaletteBuffer& palette, const PaletteBuffer& target) {
  for (std::size_t i = k_colour_map_offset; i < palette.size(); ++i)
    palette[i] = palette[i] < target[i] ? uint8_t(palette[i] + k_fade_in_step) : target[i];
}

}  // namespace

void run_palette_sweep(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;

  stream_seek(p, k_picture_position);
  stream_read_bytes(p,
                    g.palette_buffer_b);  // header and colour map: the fade's target, never uploaded itself
  stream_read(p, p.globals.buffer_seg, 0, k_picture_bytes);
  // Straight onto the displayed page: nothing shows while the DAC is black.
  copy_picture_to_page(m, p.globals.buffer_seg, k_video_seg);
  wait_frames(p, k_initial_wait_frames);

  // palette_buffer_a, the palette shown, is still all zeros: no earlier step of the group has run.
  for (g.frame_counter = 0; g.frame_counter < k_frames; ++g.frame_counter) {
    const uint16_t f = g.frame_counter;
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    if (f <= k_last_sweep_frame) shift_palette_down(g.palette_buffer_a);
    upload_palette_a(p);
    // The changes below come after the upload, so they show one frame later.
    if (f >= k_first_darkening_frame) darken_palette(g.palette_buffer_a);
    if (f <= k_last_fade_in_frame) fade_in_step(g.palette_buffer_a, g.palette_buffer_b);
    m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
    check_esc(p);
  }

  // The palette stays as the darkening left it; the cleared screen shows its colour 0.
  clear_video_memory(m);
}

}  // namespace zorvante
