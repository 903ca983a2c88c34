#pragma once
// The effects group: seven show steps (the palette sweep, the eight-picture animation, the sine worms, the
// grey sequence, the sky, the tunnel and the texture band) share this state block and these helpers for Mode
// X with two pages of 16,000 bytes, flipped through `page_toggle` (never through draw_seg).
#include <array>
#include <cstdint>
#include <span>

#include "display/display.h"

namespace zorvante {

struct Program;

// Close to 128 + 127 sin(2 pi i / 256): 255 at entries 61..67, 1 at 188..195. The parts index it with the
// high byte of a 16-bit phase, one period per 65,536.
extern const std::array<uint8_t, 256> byte_sine_table;

inline constexpr std::array<uint16_t, 2> page_start_table = {0, 16'000};
inline constexpr uint16_t k_palette_buffer_bytes = 786;  // an 18-byte TGA header, then the colour map
inline constexpr uint16_t k_colour_map_offset = 18;

struct GroupState {
  std::array<uint8_t, k_palette_buffer_bytes> palette_buffer_a{};
  std::array<uint8_t, k_palette_buffer_bytes> palette_buffer_b{};
  uint8_t page_toggle = 0;
  uint16_t frame_counter = 0;
  uint8_t sequence_counter = 0;
};

// The colour map part of a palette buffer (entries of blue, green, red, 8 bits each).
inline ColourMap colour_map_of(const std::array<uint8_t, k_palette_buffer_bytes>& buffer) {
  return ColourMap(buffer.data() + k_colour_map_offset, 768);
}

// The page being drawn: 0xA000 while bit 0 of page_toggle is 0, 0xA3E8 while it is 1.
uint16_t hidden_page_segment(const GroupState& g);

void upload_palette_a(Program& p);
void upload_palette_b(Program& p);
// 84 steps: upload palette_buffer_a, then lower every component of at least 3 by 3; the last upload shows the
// values after 83 lowerings. No ESC check.
void fade_out_palette_a(Program& p);
void show_page_number(Machine& m, uint8_t page);
void select_pixel_plane(Machine& m, uint16_t n);
void select_pair_planes(Machine& m, uint16_t n);
// Pixels by their linear index n = 320 y + x, computed in 16 bits: x + 320 is the pixel below.
void put_pixel(Machine& m, uint16_t x, uint16_t y, uint8_t colour, uint16_t page);
uint8_t read_pixel(Machine& m, uint16_t x, uint16_t y, uint16_t page);
void add_pixel_saturating(Machine& m, uint16_t x, uint16_t y, uint8_t amount, uint16_t page);
// Rows of 320 pixels into the page from row first_row on, as pixel-by-pixel writes with the plane selected
// for each would leave them (and the map mask on plane 3): plane by plane, each plane's bytes of a row in one
// write.
void write_rows_by_plane(Machine& m, uint16_t page, uint16_t first_row, std::span<const uint8_t> pixels);
// The 64,000 pixel bytes at source_seg:0, row by row, into the page. The fast path reads the picture at once
// and writes it plane by plane; its exact rule, pixel by pixel with the plane selected for each, is
// tests/show/group_state_exact.h, and group_state_test.cpp runs both.
void copy_picture_to_page(Machine& m, uint16_t source_seg, uint16_t page);
void clear_video_memory(Machine& m);
// A 256x256 texture from the stream: its header and colour map into palette_buffer_a, its pixels in two
// halves of 32,768 bytes to buffer_seg:0.
void read_texture(Program& p);
void clear_hidden_page(Machine& m, uint16_t page);

}  // namespace zorvante
