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

// Colour runs the images take when encoded: one per colour used in each plane of each glyph.
std::size_t count_colour_runs(std::span<const GlyphImage> images);

// Brings the images down to `runs` colour runs by merging, one at a time, the colour that covers the fewest
// pixels of any glyph's plane into the nearest ink level that plane already uses (the more common one on a
// tie). The ink pixels stay where they are; a few of them move one or two shades. Returns false when the
// images already take fewer runs than asked.
bool fit_colour_runs(std::span<GlyphImage> images, std::size_t runs);

void append_routine(const GlyphCode& code, std::vector<uint8_t>& out);

// What the designs cost, against the room the blob has for its routines.
struct GlyphBudget {
  std::size_t routine_bytes;  // the 37 routines as encoded
  std::size_t room;           // bytes from the first routine to the blob's end
  std::size_t pixels;         // ink pixels of all glyphs
  std::size_t runs;           // colour runs of all glyphs
  std::size_t shaded_runs;    // colour runs the shading gave before they were fitted to the room
};
GlyphBudget measure_glyph_budget();

}  // namespace zorvante
