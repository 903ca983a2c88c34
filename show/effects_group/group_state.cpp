/*
 * Gives the steps of the effects group their drawing and palette primitives for an unchained
 * 320-pixel-wide screen, where four neighbouring pixels share one address and a plane selection
 * picks among them. A step draws into the page hidden_page_segment names, shows it by number and
 * changes bit 0 of page_toggle, so both sides must agree on that bit. Palettes wait in two shared
 * buffers until they are uploaded; the fade rewrites the first one in place, so its colours are
 * spent afterwards. Pixel writes leave their plane selected.
 */
#include "show/effects_group/group_state.h"

#include <vector>

#include "program/program.h"
#include "program/resource_stream.h"
#include "show/show_state.h"

namespace zorvante {

// Entry 64 (phase 16,384) is the peak 255 and entry 192 the low 1; no entry is 0.
const std::array<uint8_t, 256> byte_sine_table = {
    128, 131, 134, 137, 140, 144, 147, 150, 153, 156, 159, 162, 165, 168, 171, 174,  //
    177, 180, 182, 185, 188, 191, 194, 196, 199, 201, 204, 206, 209, 211, 214, 216,  //
    218, 220, 222, 224, 226, 228, 230, 232, 234, 236, 237, 239, 240, 242, 243, 244,  //
    246, 247, 248, 249, 250, 251, 251, 252, 253, 253, 254, 254, 254, 255, 255, 255,  //
    255, 255, 255, 255, 254, 254, 253, 253, 252, 252, 251, 250, 249, 248, 247, 246,  //
    245, 244, 242, 241, 240, 238, 236, 235, 233, 231, 229, 227, 225, 223, 221, 219,  //
    217, 215, 212, 210, 208, 205, 203, 200, 197, 195, 192, 189, 187, 184, 181, 178,  //
    175, 172, 169, 167, 164, 160, 157, 154, 151, 148, 145, 142, 139, 136, 133, 130,  //
    126, 123, 120, 117, 114, 111, 108, 105, 102, 99,  96,  92,  89,  87,  84,  81,   //
    78,  75,  72,  69,  67,  64,  61,  59,  56,  53,  51,  48,  46,  44,  41,  39,   //
    37,  35,  33,  31,  29,  27,  25,  23,  21,  20,  18,  16,  15,  14,  12,  11,   //
    10,  9,   8,   7,   6,   5,   4,   4,   3,   3,   2,   2,   1,   1,   1,   1,    //
    1,   1,   1,   1,   2,   2,   2,   3,   3,   4,   5,   5,   6,   7,   8,   9,    //
    10,  12,  13,  14,  16,  17,  19,  20,  22,  24,  26,  28,  30,  32,  34,  36,   //
    38,  40,  42,  45,  47,  50,  52,  55,  57,  60,  62,  65,  68,  71,  74,  76,   //
    79,  82,  85,  88,  91,  94,  97,  100, 103, 106, 109, 112, 116, 119, 122, 125,  //
};

// 0xA3E8 lies 1,000 paragraphs, or 16,000 bytes, above 0xA000, matching the second start in
// page_start_table.
uint16_t hidden_page_segment(const GroupState& g) {
  return (g.page_toggle & 1) ? 0xA3E8 : 0xA000;
}

void upload_palette_a(Program& p) {
  upload_palette(p.machine, colour_map_of(p.show->group.palette_buffer_a));
}

void upload_palette_b(Program& p) {
  upload_palette(p.machine, colour_map_of(p.show->group.palette_buffer_b));
}

void fade_out_palette_a(Program& p) {
  Machine& m = p.machine;
  auto& buffer = p.show->group.palette_buffer_a;
  for (int step = 0; step < 84; ++step) {
    m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    upload_palette_a(p);
    // Starting past the header keeps its 18 bytes intact. The test stops a byte from wrapping: 255
    // ends at 3 after 84 steps, while 2 stays 2.
    for (std::size_t i = k_colour_map_offset; i < buffer.size(); ++i)
      if (buffer[i] >= 3) buffer[i] = uint8_t(buffer[i] - 3);
    // Waiting for the retrace to end holds the loop to one step per retrace; without it several
    // steps could run inside the same one.
    m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
  }
}

void show_page_number(Machine& m, uint8_t page) {
  show_page(m, page_start_table[page & 1]);
}

void select_pixel_plane(Machine& m, uint16_t n) {
  static constexpr std::array<uint8_t, 4> k_plane_masks = {1, 2, 4, 8};
  set_plane_mask(m, k_plane_masks[n & 3]);
}

// An odd n selects planes 2 and 3, an even n planes 0 and 1, so one byte written sets two
// neighbouring pixels.
void select_pair_planes(Machine& m, uint16_t n) {
  set_plane_mask(m, (n & 1) ? 12 : 3);
}

// Pixel (5, 1) has n = 325: plane 1, byte 81. Nothing is clipped here, so callers keep x and y in
// range.
void put_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t colour, uint16_t page) {
  const uint16_t n = uint16_t(320 * y + x);
  select_pixel_plane(m, n);
  m.memory().write8(page, uint16_t(n >> 2), colour);
}

uint8_t read_pixel(Machine& m, uint16_t x, uint16_t y, uint16_t page) {
  const uint16_t n = uint16_t(320 * y + x);
  m.out8(k_graphics_index, 4);  // read map select
  // Reads take a plane number, not a mask as writes do, and leave the map mask alone.
  m.out8(uint16_t(k_graphics_index + 1), uint8_t(n & 3));
  return m.memory().read8(page, uint16_t(n >> 2));
}

void add_pixel_saturating(Machine& m, uint16_t x, uint16_t y, uint8_t amount, uint16_t page) {
  // The sum is an int, so 200 + 100 gives 300 and is capped at 255 instead of wrapping to 44.
  const int v = read_pixel(m, x, y, page) + amount;
  put_pixel(m, x, y, uint8_t(v > 255 ? 255 : v), page);
}

void write_rows_by_plane(Machine& m, uint16_t page, uint16_t first_row, std::span<const uint8_t> pixels) {
  constexpr std::size_t k_row_pixels = 320;
  constexpr std::size_t k_row_bytes = k_row_pixels / 4;
  // A trailing part of a row is dropped by this division.
  const std::size_t rows = pixels.size() / k_row_pixels;
  std::array<uint8_t, k_row_bytes> bytes;
  for (uint16_t plane = 0; plane < 4; ++plane) {
    select_pixel_plane(m, plane);
    for (std::size_t y = 0; y < rows; ++y) {
      const uint8_t* row = pixels.data() + y * k_row_pixels;
      // Plane 1 collects pixels 1, 5, 9 and so on up to 317.
      for (std::size_t i = 0; i < k_row_bytes; ++i) bytes[i] = row[4 * i + plane];
      m.memory().write_block(page, uint16_t((first_row + y) * k_row_bytes), bytes);
    }
  }
}

void copy_picture_to_page(Machine& m, uint16_t source_seg, uint16_t page) {
  // The picture is in RAM, out of the page's way: read at once, then written plane by plane.
  std::vector<uint8_t> picture(64'000);
  m.memory().read_block(source_seg, 0, picture);
  write_rows_by_plane(m, page, 0, picture);
}

void clear_video_memory(Machine& m) {
  // 65,536 bytes cover both pages and the rest of the segment beyond them.
  clear_page(m, k_video_seg, 0x10000);
}

void read_texture(Program& p) {
  constexpr uint16_t k_half = 32'768;
  stream_read_bytes(p, p.show->group.palette_buffer_a);
  stream_read(p, p.globals.buffer_seg, 0, k_half);
  // The second half follows on in the stream and fills the segment exactly, up to offset 65,535.
  stream_read(p, p.globals.buffer_seg, k_half, k_half);
}

void clear_hidden_page(Machine& m, uint16_t page) {
  clear_page(m, page, k_page_bytes);
}

}  // namespace zorvante
