#include "show/effects_group/texture_band.h"

#include <array>
#include <span>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

constexpr int k_columns = 320;
constexpr uint8_t k_first_texture_row = 50;
constexpr uint16_t k_u_step = 80;  // 8.8 texels a column, plus a sine term: 0.32 to 1.31
constexpr uint16_t k_u_phase_step = 205;
constexpr uint16_t k_v_step = 200;  // 8.8 texels a row, plus a sine term: 0.79 to 1.78
constexpr uint16_t k_v_phase_step = 315;
constexpr uint16_t k_v_seed_step = 340;
constexpr uint16_t k_wobble_row_step = 456;
constexpr uint16_t k_wobble_column_step = 2;
constexpr uint16_t k_u_phase_per_frame = 903;
constexpr uint16_t k_v_seed_per_frame = 2929;

void write_crtc(Machine& m, uint8_t index, uint8_t value) {
  m.out8(k_crtc_index, index);
  m.out8(k_crtc_data, value);
}

}  // namespace

namespace {

// Every texel of the band in the show's order, column by column and down each column, as visit(x, y, texel),
// each read by texel_at(offset in the texture's segment).
template <typename Texel, typename Visit>
void walk_texture_band(TextureBandState& s, Texel&& texel_at, Visit&& visit) {
  const auto& sine = byte_sine_table;
  uint16_t warp_u_phase = s.warp_u_phase_base;
  uint16_t warp_v_phase_seed = s.warp_v_seed_base;
  uint16_t warp_u = 0;
  for (int x = 0; x < k_columns; ++x) {
    uint16_t warp_v = 0;
    uint16_t warp_v_phase = uint16_t(sine[warp_v_phase_seed >> 8] * 64);
    uint16_t wobble_phase = s.wobble_base;
    for (int y = 0; y < k_band_rows; ++y) {
      const uint8_t row = uint8_t((warp_v >> 8) + k_first_texture_row);
      const uint8_t column = uint8_t((warp_u >> 8) + (sine[wobble_phase >> 8] >> 3));
      visit(x, y, texel_at(uint16_t(row << 8 | column)));
      warp_v = uint16_t(warp_v + k_v_step);
      warp_v = uint16_t(warp_v + sine[warp_v_phase >> 8]);
      warp_v_phase = uint16_t(warp_v_phase + k_v_phase_step);
      wobble_phase = uint16_t(wobble_phase + k_wobble_row_step);
    }
    warp_u = uint16_t(warp_u + k_u_step);
    s.wobble_base = uint16_t(s.wobble_base + k_wobble_column_step);
    warp_u = uint16_t(warp_u + sine[warp_u_phase >> 8]);
    warp_u_phase = uint16_t(warp_u_phase + k_u_phase_step);
    warp_v_phase_seed = uint16_t(warp_v_phase_seed + k_v_seed_step);
  }
}

}  // namespace

namespace {

// What a column's walk down the band depends on besides its texture column: the texture rows for each value
// of the sine byte that starts its v phase, and the whole steps the wobble phase takes below row 0 for each
// low byte of its start (the high byte only adds to them). Both follow from the sine table alone.
struct BandColumnTables {
  std::array<std::array<uint16_t, k_band_rows>, 256> texture_row_offsets;  // row << 8
  std::array<std::array<uint8_t, k_band_rows>, 256> wobble_steps;
  std::array<uint8_t, 512> wobble;  // for a phase's high byte, twice over: high byte + steps needs no wrap
};

BandColumnTables make_band_column_tables() {
  const auto& sine = byte_sine_table;
  BandColumnTables t;
  for (std::size_t start = 0; start < 256; ++start) {
    uint16_t warp_v = 0;
    uint16_t warp_v_phase = uint16_t(start * 64);
    for (std::size_t y = 0; y < k_band_rows; ++y) {
      t.texture_row_offsets[start][y] = uint16_t(uint8_t((warp_v >> 8) + k_first_texture_row) << 8);
      warp_v = uint16_t(warp_v + k_v_step);
      warp_v = uint16_t(warp_v + sine[warp_v_phase >> 8]);
      warp_v_phase = uint16_t(warp_v_phase + k_v_phase_step);
      t.wobble_steps[start][y] = uint8_t((start + k_wobble_row_step * y) >> 8);
    }
  }
  for (std::size_t i = 0; i < t.wobble.size(); ++i) t.wobble[i] = uint8_t(sine[i & 0xFF] >> 3);
  return t;
}

const BandColumnTables& band_column_tables() {
  static const BandColumnTables tables = make_band_column_tables();
  return tables;
}

// The walk of walk_texture_band with each column's rows and wobble steps looked up, the texels written into
// the planes' bytes of the band (row y of plane x & 3 at 80 y + x / 4).
void draw_band_into_planes(TextureBandState& s, std::span<const uint8_t, 0x10000> texels,
                           std::array<std::array<uint8_t, 80 * k_band_rows>, 4>& planes) {
  const auto& sine = byte_sine_table;
  const BandColumnTables& t = band_column_tables();
  uint16_t warp_u_phase = s.warp_u_phase_base;
  uint16_t warp_v_phase_seed = s.warp_v_seed_base;
  uint16_t warp_u = 0;
  for (int x = 0; x < k_columns; ++x) {
    const uint16_t* rows = t.texture_row_offsets[sine[warp_v_phase_seed >> 8]].data();
    const uint8_t* steps = t.wobble_steps[s.wobble_base & 0xFF].data();
    const uint8_t* wobble = t.wobble.data() + (s.wobble_base >> 8);
    const unsigned u = warp_u >> 8;
    uint8_t* out = planes[std::size_t(x & 3)].data() + (x >> 2);
    const auto texel = [&](std::size_t y) { return texels[rows[y] | uint8_t(u + wobble[steps[y]])]; };
    static_assert(k_band_rows % 4 == 0);
    for (std::size_t y = 0; y < k_band_rows; y += 4, out += 4 * 80) {
      out[0] = texel(y);
      out[80] = texel(y + 1);
      out[160] = texel(y + 2);
      out[240] = texel(y + 3);
    }
    warp_u = uint16_t(warp_u + k_u_step);
    s.wobble_base = uint16_t(s.wobble_base + k_wobble_column_step);
    warp_u = uint16_t(warp_u + sine[warp_u_phase >> 8]);
    warp_u_phase = uint16_t(warp_u_phase + k_u_phase_step);
    warp_v_phase_seed = uint16_t(warp_v_phase_seed + k_v_seed_step);
  }
}

}  // namespace

void draw_texture_band(Program& p, TextureBandState& s, uint16_t page) {
  // The texture read in place where it lies in RAM, which the band's writes to the page cannot reach; the
  // band's bytes of each plane lie in one run of the page (rows 50..169, 80 bytes each), written at once
  // with the plane selected, planes 0 to 3 as the last column leaves the map mask.
  Machine& m = p.machine;
  const std::span<const uint8_t> texels = m.memory().ram_view(p.globals.buffer_seg, 0, 0x10000);
  if (texels.empty()) {
    draw_texture_band_exact(p, s, page);
    return;
  }
  std::array<std::array<uint8_t, 80 * k_band_rows>, 4> planes;
  draw_band_into_planes(s, texels.first<0x10000>(), planes);
  for (uint16_t plane = 0; plane < 4; ++plane) {
    select_pixel_plane(m, plane);
    m.memory().write_block(page, uint16_t(80 * k_band_first_row), planes[plane]);
  }
}

void draw_texture_band_exact(Program& p, TextureBandState& s, uint16_t page) {
  Machine& m = p.machine;
  const uint16_t texture = p.globals.buffer_seg;
  walk_texture_band(
      s, [&](uint16_t offset) { return m.memory().read8(texture, offset); },
      [&](int x, int y, uint8_t texel) {
        if (y == 0) select_pixel_plane(m, uint16_t(x));  // once a column: the whole column lies in one plane
        m.memory().write8(page, uint16_t(80 * (k_band_first_row + y) + (x >> 2)), texel);
      });
}

void run_texture_band(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;
  TextureBandState& s = p.show->texture_band;

  clear_video_memory(m);
  read_texture(p);
  upload_palette_a(p);
  write_crtc(m, 0x13, 40);  // offset: 80 bytes a row
  write_crtc(m, 9, 1);      // 200 rows, each scanned twice
  g.frame_counter = 0;

  for (;;) {
    // Flipped once the retrace is over, drawn from the start of the next one.
    m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
    show_page_number(m, uint8_t(g.page_toggle & 1));
    g.page_toggle ^= 1;
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    draw_texture_band(p, s, hidden_page_segment(g));
    if (++g.frame_counter == k_texture_band_frames) {
      fade_out_palette_a(p);
      return;
    }
    s.warp_u_phase_base = uint16_t(s.warp_u_phase_base + k_u_phase_per_frame);
    s.warp_v_seed_base = uint16_t(s.warp_v_seed_base + k_v_seed_per_frame);
    check_esc(p);
  }
}

}  // namespace zorvante
