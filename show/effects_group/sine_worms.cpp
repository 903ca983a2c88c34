#include "show/effects_group/sine_worms.h"

#include <array>
#include <cstdint>
#include <span>

#include "display/display.h"
#include "platform/keyboard.h"
#include "program/program.h"
#include "program/resource_stream.h"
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
// Steps count down: the first 10 leave the centre unplotted.
constexpr int k_first_plotted_step = k_worm_plotted_steps;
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

// Deliberate: a cross pixel whose 16-bit linear index falls outside the page (above row 0 or below row 199)
// is dropped; written, it would land in the other, displayed page or beyond both.
void add_cross_pixel(Machine& m, uint16_t x, uint16_t y, uint16_t page) {
  if (uint16_t(320 * y + x) >= k_page_pixels) return;
  add_pixel_saturating(m, x, y, k_cross_amount, page);
}

}  // namespace

void add_cross(Machine& m, uint16_t x, uint16_t y, uint16_t page) {
  add_cross_pixel(m, uint16_t(x + 1), y, page);
  add_cross_pixel(m, uint16_t(x - 1), y, page);
  add_cross_pixel(m, x, uint16_t(y + 1), page);
  add_cross_pixel(m, x, uint16_t(y - 1), page);
  add_cross_pixel(m, x, y, page);
}

// 120 steps, the last 110 plotted. The walk reads only the worm's own two phase words and the drift phases,
// which stay put until it ends: every phase word moves by its step increment after each step, so the worm's
// two are carried along and all of them moved by 120 steps at the end. It reads nothing of the page, so
// drawing its points once it has ended, each marked one's cross after it, leaves what drawing them on the way
// would.
std::span<const WormPoint> walk_worm(SineWormsState& s, int k, WormPoints& points) {
  const std::size_t kx = std::size_t(k), ky = std::size_t(k + k_worm_count);
  uint16_t phase_x = s.worm_step_phases[kx], phase_y = s.worm_step_phases[ky];
  const uint16_t drift_x = sine(s.drift_phase_x), drift_y = sine(s.drift_phase_y);
  uint16_t worm_x = k_start_x, worm_y = k_start_y, worm_shade = k_start_shade;
  std::size_t plotted = 0;
  for (int n = k_steps; n >= 1; --n) {
    worm_x = uint16_t(worm_x + drift_x - k_x_bias);
    const uint16_t w = uint16_t(sine(phase_x) >> 1);
    worm_x = uint16_t(worm_x + w);
    worm_shade = uint16_t(worm_shade + w);
    const uint16_t v = drift_y;
    worm_y = uint16_t(worm_y + v);
    worm_shade = uint16_t(worm_shade + v);
    worm_shade = uint16_t(worm_shade + k_shade_step);
    worm_y = uint16_t(worm_y + (sine(phase_y) >> 1));
    // A worm that reaches the top edge leaves the screen for the rest of its walk.
    if (worm_y < k_y_bias) worm_x = k_off_screen_x;
    worm_y = uint16_t(worm_y - k_y_bias);
    phase_x = uint16_t(phase_x + k_step_increments[kx]);
    phase_y = uint16_t(phase_y + k_step_increments[ky]);

    if (n > k_first_plotted_step) continue;
    // Taken modulo 256 after the subtraction, so the wrap of the shade itself makes no jump in colour.
    const uint8_t colour = uint8_t((worm_shade >> 8) - k_colour_bias);
    const uint16_t y = uint16_t(worm_y >> 7), x = uint16_t(worm_x >> 7);
    if (y > 199 || x > 319) continue;
    points[plotted++] = {x, y, colour, n == k_first_plotted_step || n == k_late_cross_step};
  }
  for (std::size_t i = 0; i < s.worm_step_phases.size(); ++i)
    s.worm_step_phases[i] = uint16_t(s.worm_step_phases[i] + k_steps * k_step_increments[i]);
  s.drift_phase_x = uint16_t(s.drift_phase_x + k_drift_step);
  s.drift_phase_y = uint16_t(s.drift_phase_y + k_drift_step);
  return std::span(points).first(plotted);
}

namespace {

// Worm pixels not yet written, by plane, each plane's in the order they were plotted. Pixels of one plane
// can only meet in that plane, so writing the planes one after the other leaves what plotting one by one
// would; the plane of the last pixel goes last, so the map mask is left as put_pixel would leave it.
class PlaneBatch {
 public:
  void put(uint16_t x, uint16_t y, uint8_t colour) {
    const uint16_t n = uint16_t(320 * y + x);
    last_plane_ = n & 3u;
    planes_[last_plane_][counts_[last_plane_]++] = {uint16_t(n >> 2), colour};
    pending_ = true;
  }
  void flush(Machine& m, uint16_t page) {
    if (!pending_) return;
    for (unsigned i = 1; i <= 4; ++i) {
      const unsigned plane = (last_plane_ + i) & 3u;
      if (counts_[plane] == 0) continue;
      select_pixel_plane(m, uint16_t(plane));
      m.memory().write_stores(page, 0, k_page_pixels / 4, std::span(planes_[plane].data(), counts_[plane]));
      counts_[plane] = 0;
    }
    pending_ = false;
  }

 private:
  std::array<std::array<ByteStore, k_worm_count * k_steps>, 4> planes_;
  std::array<std::size_t, 4> counts_{};
  unsigned last_plane_ = 0;
  bool pending_ = false;
};

}  // namespace

void draw_worms(Machine& m, SineWormsState& s, uint16_t page) {
  // The pixels wait in a batch until a cross reads the page, which must see them, or the frame ends.
  PlaneBatch batch;
  WormPoints points;
  for (int k = 0; k < k_worm_count; ++k)
    for (const WormPoint& w : walk_worm(s, k, points)) {
      batch.put(w.x, w.y, w.colour);
      if (!w.cross) continue;
      batch.flush(m, page);
      add_cross(m, w.x, w.y, page);
    }
  batch.flush(m, page);
}

void draw_block_image(Machine& m, uint16_t buffer_seg, uint16_t page) {
  // The picture read in place, and written plane by plane a row at a time: its left edge is a multiple of 4,
  // so plane p holds its columns p, p + 4, ... Every pixel has its own byte, so the order does not matter,
  // and the last plane selected is the last pixel's, as in the exact rule.
  const std::span<const uint8_t> pixels =
      m.memory().ram_view(buffer_seg, k_block_pixels_offset, k_block_rows * k_block_columns);
  if (pixels.empty()) {
    draw_block_image_exact(m, buffer_seg, page);
    return;
  }
  static_assert(k_block_left % 4 == 0 && k_block_columns % 4 == 0);
  constexpr std::size_t k_bytes = k_block_columns / 4;
  std::array<uint8_t, k_bytes> bytes;
  for (uint16_t plane = 0; plane < 4; ++plane) {
    select_pixel_plane(m, plane);
    for (uint16_t r = 0; r < k_block_rows; ++r) {
      const uint8_t* row = &pixels[std::size_t(r * k_block_columns + plane)];
      for (std::size_t i = 0; i < k_bytes; ++i) bytes[i] = uint8_t(row[4 * i] >> 1);
      m.memory().write_block(page, uint16_t((k_block_top + r) * 80 + k_block_left / 4), bytes);
    }
  }
}

void draw_block_image_exact(Machine& m, uint16_t buffer_seg, uint16_t page) {
  for (uint16_t r = 0; r < k_block_rows; ++r)
    for (uint16_t c = 0; c < k_block_columns; ++c) {
      const uint8_t pixel =
          m.memory().read8(buffer_seg, uint16_t(k_block_pixels_offset + r * k_block_columns + c));
      put_pixel(m, uint16_t(k_block_left + c), uint16_t(k_block_top + r), uint8_t(pixel >> 1), page);
    }
}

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
    draw_worms(m, s, page);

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
