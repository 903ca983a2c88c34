#include "show/effects_group/sine_worms.h"

#include <array>
#include <cstdint>

#include "display/display.h"
#include "frame/program.h"
#include "frame/resource_stream.h"
#include "platform/keyboard.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// The 44x40 picture: an 18-byte header and a colour map that nothing uses, then its pixels, top row first.
constexpr uint16_t k_block_image_bytes = 2'546;
constexpr uint16_t k_block_pixels_offset = 786;
constexpr uint16_t k_block_columns = 44;
constexpr uint16_t k_block_rows = 40;
constexpr uint16_t k_block_left = 140;  // columns 140..183, rows 83..122: around the worms' start
constexpr uint16_t k_block_top = 83;

constexpr uint16_t k_last_frame = 300;  // frames 0..300; the last one drawn is never shown
constexpr int k_steps = 120;
constexpr int k_first_plotted_step = 110;  // steps count down: the first 10 leave the centre unplotted
constexpr int k_late_cross_step = 2;

// Worms start at pixel (160, 100); positions carry 7 fraction bits.
constexpr uint16_t k_start_x = 20'480;
constexpr uint16_t k_start_y = 12'800;
constexpr uint16_t k_start_shade = 32'768;
constexpr uint16_t k_off_screen_x = 51'200;  // pixel x 400
// The sine averages about 128 and its half about 64; these pull a step back to about zero on average.
constexpr uint16_t k_x_bias = 190;
constexpr uint16_t k_y_bias = 190;
constexpr uint16_t k_shade_step = 200;
constexpr uint8_t k_colour_bias = 90;
constexpr uint16_t k_drift_step = 8'172;  // 8 worms move it 160 short of a period: the star turns backwards
constexpr uint8_t k_cross_amount = 100;
constexpr uint16_t k_page_pixels = 64'000;

constexpr std::array<uint16_t, 2 * k_worm_count> k_frame_increments = {
    1936, 1756, 1776, 1986, 1597, 1743, 1712, 1837, 1856, 1756, 1956, 1776, 1857, 1067, 1867, 1767,
};
constexpr std::array<uint16_t, 2 * k_worm_count> k_step_increments = {
    1546, 676, 1256, 676, 446, 646, 856, 576, 1000, 1676, 756, 1676, 1256, 676, 956, 1676,
};

uint8_t sine(uint16_t phase) {
  return byte_sine_table[phase >> 8];
}

// A black to light blue ramp, straight to the DAC: red and green rise at half the rate of blue.
void upload_blue_ramp(Machine& m) {
  m.out8(k_dac_write_index, 0);
  for (int i = 0; i < 256; ++i) {
    m.out8(k_dac_data, uint8_t(i >> 3));
    m.out8(k_dac_data, uint8_t(i >> 3));
    m.out8(k_dac_data, uint8_t(i >> 2));
  }
}

void draw_block_image(Machine& m, uint16_t buffer_seg, uint16_t page) {
  for (uint16_t r = 0; r < k_block_rows; ++r)
    for (uint16_t c = 0; c < k_block_columns; ++c) {
      const uint8_t pixel =
          m.memory().read8(buffer_seg, uint16_t(k_block_pixels_offset + r * k_block_columns + c));
      put_pixel(m, uint16_t(k_block_left + c), uint16_t(k_block_top + r), uint8_t(pixel >> 1), page);
    }
}

// Deliberate: a cross pixel whose 16-bit linear index falls outside the page (above row 0 or below row 199)
// is dropped; written, it would land in the other, displayed page or beyond both.
void add_cross_pixel(Machine& m, uint16_t x, uint16_t y, uint16_t page) {
  if (uint16_t(320 * y + x) >= k_page_pixels) return;
  add_pixel_saturating(m, x, y, k_cross_amount, page);
}

void add_cross(Machine& m, uint16_t x, uint16_t y, uint16_t page) {
  add_cross_pixel(m, uint16_t(x + 1), y, page);
  add_cross_pixel(m, uint16_t(x - 1), y, page);
  add_cross_pixel(m, x, uint16_t(y + 1), page);
  add_cross_pixel(m, x, uint16_t(y - 1), page);
  add_cross_pixel(m, x, y, page);
}

// One worm, walked from the centre: 120 steps, the last 110 plotted.
void draw_worm(Machine& m, SineWormsState& s, int k, uint16_t page) {
  const std::size_t kx = std::size_t(k), ky = std::size_t(k + k_worm_count);
  uint16_t worm_x = k_start_x, worm_y = k_start_y, worm_shade = k_start_shade;
  for (int n = k_steps; n >= 1; --n) {
    worm_x = uint16_t(worm_x + sine(s.drift_phase_x) - k_x_bias);
    const uint16_t w = uint16_t(sine(s.worm_step_phases[kx]) >> 1);
    worm_x = uint16_t(worm_x + w);
    worm_shade = uint16_t(worm_shade + w);
    const uint16_t v = sine(s.drift_phase_y);
    worm_y = uint16_t(worm_y + v);
    worm_shade = uint16_t(worm_shade + v);
    worm_shade = uint16_t(worm_shade + k_shade_step);
    worm_y = uint16_t(worm_y + (sine(s.worm_step_phases[ky]) >> 1));
    // A worm that reaches the top edge leaves the screen for the rest of its walk.
    if (worm_y < k_y_bias) worm_x = k_off_screen_x;
    worm_y = uint16_t(worm_y - k_y_bias);
    for (std::size_t i = 0; i < s.worm_step_phases.size(); ++i)
      s.worm_step_phases[i] = uint16_t(s.worm_step_phases[i] + k_step_increments[i]);

    if (n > k_first_plotted_step) continue;
    // Taken modulo 256 after the subtraction, so the wrap of the shade itself makes no jump in colour.
    const uint8_t colour = uint8_t((worm_shade >> 8) - k_colour_bias);
    const uint16_t y = uint16_t(worm_y >> 7), x = uint16_t(worm_x >> 7);
    if (y > 199 || x > 319) continue;
    put_pixel(m, x, y, colour, page);
    if (n == k_first_plotted_step || n == k_late_cross_step) add_cross(m, x, y, page);
  }
  s.drift_phase_x = uint16_t(s.drift_phase_x + k_drift_step);
  s.drift_phase_y = uint16_t(s.drift_phase_y + k_drift_step);
}

}  // namespace

void run_sine_worms(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;
  SineWormsState& s = p.show->sine_worms;

  stream_read(p, p.globals.buffer_seg, 0, k_block_image_bytes);
  upload_blue_ramp(m);
  g.frame_counter = 0;

  for (;;) {
    m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
    show_page_number(m, uint8_t(g.page_toggle & 1));
    g.page_toggle ^= 1;
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    const uint16_t page = hidden_page_segment(g);

    clear_hidden_page(m, page);
    draw_block_image(m, p.globals.buffer_seg, page);

    s.worm_step_phases = s.worm_phases;
    for (std::size_t i = 0; i < s.worm_phases.size(); ++i)
      s.worm_phases[i] = uint16_t(s.worm_phases[i] + k_frame_increments[i]);
    for (int k = 0; k < k_worm_count; ++k) draw_worm(m, s, k, page);

    if (++g.frame_counter > k_last_frame) {
      clear_video_memory(m);
      return;
    }
    // ESC leaves only once the key is let go.
    if (esc_pressed(m)) {
      while (m.in8(Keyboard::k_data_port) == Keyboard::k_esc_make) {
      }
      normal_exit(p);
    }
  }
}

}  // namespace zorvante
