#pragma once
// Turns glyph images into glyph routines: per plane a plane select, colour runs of stores and B0 FF, then
// the advance and a far return. The routines are 16-bit x86 code the original program called directly.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/font/glyph_image.h"

namespace zorvante {

struct ColourRun {
  uint8_t colour;
  std::vector<uint16_t> stores;  // displacements: row * 80 + column / 4
};

struct GlyphCode {
  std::array<std::vector<ColourRun>, 4> planes;
  uint8_t advance_columns;  // 4-pixel columns
};

// One run per colour and plane, colours ascending, stores in screen order.
GlyphCode encode_glyph(const GlyphImage& image, uint8_t advance_columns);

// Bytes the routine of `code` takes.
std::size_t routine_size(const GlyphCode& code);

// Adds `extra_bytes` (even) to the routines without changing a pixel they draw: re-stores of ink pixels in
// their own colour (4 bytes each), spread over the glyphs that have ink, and, for a remainder of 2, one run
// split in two runs of the same colour. Returns false when there is nothing to re-store.
bool pad_glyph_codes(std::span<GlyphCode> codes, std::size_t extra_bytes);

void append_routine(const GlyphCode& code, std::vector<uint8_t>& out);

// What the designs cost before padding, against the room the blob has for its routines.
struct GlyphBudget {
  std::size_t routine_bytes;  // the 37 routines as encoded, unpadded
  std::size_t room;           // bytes from the first routine to the blob's end
  std::size_t pixels;         // ink pixels of all glyphs
  std::size_t runs;           // colour runs of all glyphs
};
GlyphBudget measure_glyph_budget();

}  // namespace zorvante
