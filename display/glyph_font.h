#pragma once
// The glyph font as the program draws it: the glyph blob's routines checked once at load and turned into
// per-plane lists of stores. Drawing walks these lists; nothing here touches the machine.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_store.h"

namespace zorvante {

inline constexpr std::size_t k_glyph_blob_bytes = 28'384;
inline constexpr std::size_t k_font_glyph_count = 37;
inline constexpr uint8_t k_space_glyph = 36;
// A store may reach this many rows below the glyph's top-left corner and no further ('Q' uses all 29).
inline constexpr int k_glyph_max_rows = 29;
// Widest advance in 4-pixel columns.
inline constexpr uint8_t k_glyph_max_advance = 5;

// Text byte to glyph number, 8-bit arithmetic: letters of either case give 0 to 25, digits 26 to 35, the
// space 36. Bytes 0x01 to 0x15 and 0x3A to 0x40 give numbers above 36, which name no glyph.
constexpr uint8_t glyph_index(uint8_t c) {
  if (c > 0x40) return uint8_t((c - 1) & 0x1F);
  if (c == 0x20) return 36;
  if (c <= 0x39) return uint8_t(c - 0x16);
  return c;
}

// A store of the glyph's ink: its offset from the glyph's top-left corner (row * 80 + column / 4) and its
// colour.
using GlyphStore = ByteStore;

struct Glyph {
  // The stores of plane 0, 1, 2 and 3, in the order the routine makes them. Plane p holds pixel columns
  // 4 * (offset mod 80) + p.
  std::array<std::vector<GlyphStore>, 4> planes;
  uint8_t advance = 0;  // in 4-pixel columns
};

struct GlyphFont {
  std::array<Glyph, k_font_glyph_count> glyphs;
};

// Either a font or one line saying what is wrong with the blob.
struct GlyphFontResult {
  std::optional<GlyphFont> font;
  std::string error;
};

// Checks a glyph blob of the data file, exactly k_glyph_blob_bytes long, and decodes it. The blob is data,
// never executed and never trusted: anything outside the grammar of glyph routines is rejected.
GlyphFontResult parse_glyph_blob(std::span<const uint8_t> blob);

// The same checks without the size rule: the routines must end where `blob` ends.
GlyphFontResult parse_glyph_code(std::span<const uint8_t> blob);

}  // namespace zorvante
