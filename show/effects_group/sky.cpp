#include "show/effects_group/sky.h"

#include <array>
#include <span>

#include "display/display.h"
#include "display/text.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

constexpr uint16_t k_frame_limit = 600;        // the ending starts here if the music has not started it
constexpr uint16_t k_ending_start = 310;       // frame_counter once the ending is triggered
constexpr uint16_t k_trigger_guard = 300;      // the music starts the ending only while it is below this
constexpr uint16_t k_white_frame = 311;        // the frame drawn under an all-white DAC
constexpr uint16_t k_caption_from = 312;       // the texture's colours are back and the caption is drawn
constexpr uint16_t k_counting_from = 100;      // frame_counter counts only from here: 0 means "not yet"
constexpr uint16_t k_last_ending_frame = 400;  // the fade follows the frame with this count
constexpr uint16_t k_trigger_position = 8;     // the first song's order list has 8 entries: its last plays
constexpr uint16_t k_trigger_row = 13;         // once 13 of its rows have started
constexpr uint16_t k_caption_offset = 1'600;   // row 20, pixel column 0
constexpr uint8_t k_max_scan_line = 1;         // every row scanned twice, double scan and bit 9 clear
// The ridge: three rows above each column's reference row, light to dark downward.
constexpr std::array<uint8_t, 3> k_ridge_colours = {53, 49, 48};
constexpr uint16_t k_ridge_rows_above = 5;

constexpr char k_caption_line[] = "THE ANSWER LIES BEYOND";

}  // namespace

uint16_t sky_block_segment(const Program& p) {
  return uint16_t(p.globals.buffer_seg + k_sky_block_paragraphs);
}

void draw_sky_cells(Program& p, uint16_t page, uint16_t half, uint16_t scroll) {
  // The cell map and the texture read in place: the loop writes only the page, which RAM cannot overlap.
  Machine& m = p.machine;
  Memory& memory = m.memory();
  const std::span<const uint8_t> cells = memory.ram_view(sky_block_segment(p), 0, 0x10000);
  const std::span<const uint8_t> texels = memory.ram_view(p.globals.buffer_seg, 0, 0x10000);
  if (cells.empty() || texels.empty()) {
    draw_sky_cells_exact(p, page, half, scroll);
    return;
  }
  // A row of cells is one pixel row of the pair of planes repeated on the row below: each run of drawn cells
  // is one block written twice, and a row without holes one block of both rows. Every cell has its own two
  // bytes, so the order of the writes does not matter.
  select_pair_planes(m, half);
  std::array<uint8_t, 160> rows;
  const auto write_run = [&](uint16_t row, std::size_t first, std::size_t end) {
    if (first == end) return;
    const std::span<const uint8_t> run = std::span<const uint8_t>(rows).subspan(first, end - first);
    memory.write_block(page, uint16_t(row + first), run);
    memory.write_block(page, uint16_t(row + 80 + first), run);
  };
  for (uint16_t r = 0; r < k_sky_map_rows; ++r) {
    const uint8_t* cell = &cells[std::size_t(k_sky_map_offset + 320 * r + 2 * half)];
    const uint16_t row = uint16_t(160 * r);
    std::size_t first = 0;  // where the run of drawn cells that reaches k began
    for (std::size_t k = 0; k < 80; ++k, cell += 4) {
      const uint16_t texel = uint16_t(cell[0] | cell[1] << 8);
      if (texel == 0) {
        write_run(row, first, k);
        first = k + 1;
        continue;
      }
      const uint8_t t = texels[uint16_t(texel + scroll)];
      rows[k] = t;
      rows[80 + k] = t;
    }
    if (first == 0) {
      memory.write_block(page, row, rows);
      continue;
    }
    write_run(row, first, 80);
  }
}

void draw_sky_cells_exact(Program& p, uint16_t page, uint16_t half, uint16_t scroll) {
  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t block = sky_block_segment(p);
  const uint16_t texture = p.globals.buffer_seg;
  select_pair_planes(m, half);
  for (uint16_t r = 0; r < k_sky_map_rows; ++r) {
    uint16_t cell = uint16_t(k_sky_map_offset + 320 * r + 2 * half);
    const uint16_t row = uint16_t(160 * r);
    for (uint16_t k = 0; k < 80; ++k, cell = uint16_t(cell + 4)) {
      const uint16_t texel = memory.read16(block, cell);
      if (texel == 0) continue;
      // The drift carries from the column byte into the row byte and wraps within the texture.
      const uint8_t t = memory.read8(texture, uint16_t(texel + scroll));
      memory.write8(page, uint16_t(row + k), t);
      memory.write8(page, uint16_t(row + 80 + k), t);
    }
  }
}

void draw_ridge(Program& p, uint16_t page) {
  // Plane by plane, one map mask write each: no two columns share a byte, so the order of the stores does not
  // matter, and the last plane selected is column 319's, as in the exact rule. The table is read in place,
  // so the page's segment must not reach it.
  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t block = sky_block_segment(p);
  const std::span<const uint8_t> table = memory.ram_view(block, k_ridge_table_offset, 320);
  const uint32_t table_at = (uint32_t(block) << 4) + k_ridge_table_offset;
  const uint32_t page_at = uint32_t(page) << 4;
  const bool apart =
      page_at + 0x10000 <= Memory::k_size && (table_at + 320 <= page_at || table_at >= page_at + 0x10000);
  if (table.empty() || !apart) {
    draw_ridge_exact(p, page);
    return;
  }
  for (uint16_t plane = 0; plane < 4; ++plane) {
    select_pixel_plane(m, plane);
    for (uint16_t x = plane; x < 320; x = uint16_t(x + 4))
      for (uint16_t i = 0; i < k_ridge_colours.size(); ++i) {
        const uint16_t row = uint16_t(table[x] - k_ridge_rows_above + i);
        memory.write8(page, uint16_t((x >> 2) + 80 * row), k_ridge_colours[i]);
      }
  }
}

void draw_ridge_exact(Program& p, uint16_t page) {
  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t block = sky_block_segment(p);
  for (uint16_t x = 0; x < 320; ++x) {
    const uint8_t w = memory.read8(block, uint16_t(k_ridge_table_offset + x));
    select_pixel_plane(m, x);
    for (uint16_t i = 0; i < k_ridge_colours.size(); ++i) {
      // Offsets are 16-bit: a reference row above 5 would wrap within the segment, never leave it.
      const uint16_t row = uint16_t(w - k_ridge_rows_above + i);
      memory.write8(page, uint16_t((x >> 2) + 80 * row), k_ridge_colours[i]);
    }
  }
}

void run_sky(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;
  SkyState& s = p.show->sky;

  clear_video_memory(m);
  stream_read(p, sky_block_segment(p), 0, k_sky_block_bytes);
  read_texture(p);
  upload_palette_a(p);
  s.sky_frames = 0;
  m.out8(k_crtc_index, 9);  // maximum scan line
  m.out8(k_crtc_data, k_max_scan_line);
  g.frame_counter = 0;

  for (;;) {
    // Retrace ends: show the page drawn last, flip, and wait for the retrace to begin before drawing.
    m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
    show_page_number(m, uint8_t(g.page_toggle & 1));
    ++g.page_toggle;
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    const uint16_t page = hidden_page_segment(g);

    draw_sky_cells(p, page, 0, s.sky_scroll);
    draw_sky_cells(p, page, 1, s.sky_scroll);
    draw_ridge(p, page);

    ++s.sky_frames;
    // No guard here: the limit restarts an ending the music began in frames 510..599.
    if (s.sky_frames == k_frame_limit) g.frame_counter = k_ending_start;
    // Single word reads of the player's counters; in silent mode nothing moves them.
    if (p.player.song_position >= k_trigger_position && p.player.pattern_row >= k_trigger_row &&
        g.frame_counter <= k_trigger_guard)
      g.frame_counter = k_ending_start;
    if (g.frame_counter == k_white_frame) set_white_palette(m);
    if (g.frame_counter == k_caption_from) upload_palette_a(p);
    // draw_seg is 0xA000 here, so the offset carries the hidden page's start. The line is 328 pixels wide and
    // text is not clipped: the last 8 columns of its D run on at the left of the row below.
    if (g.frame_counter >= k_caption_from)
      draw_text(p.machine, p.font, p.globals.draw_seg, k_caption_line,
                uint16_t((g.page_toggle & 1) ? k_page_bytes + k_caption_offset : k_caption_offset));
    ++s.sky_scroll;
    if (g.frame_counter >= k_counting_from) ++g.frame_counter;
    // The frame that ends the step goes to the fade before its ESC check; the fade looks at no key.
    if (g.frame_counter > k_last_ending_frame) {
      fade_out_palette_a(p);
      return;
    }
    check_esc(p);
  }
}

}  // namespace zorvante
