#include "tools/font/glyph_blob.h"

#include <stdexcept>
#include <string>

#include "tools/font/glyph_encoder.h"
#include "tools/font/glyph_image.h"

namespace zorvante {

namespace {

constexpr std::size_t k_table_offset = 6;
constexpr std::size_t k_first_routine = 134;  // after the dispatcher, the table and 54 zero bytes

std::vector<GlyphCode> encode_all_glyphs() {
  const auto images = render_glyph_images();
  std::vector<GlyphCode> codes;
  for (std::size_t g = 0; g < k_glyph_count; ++g) {
    codes.push_back(encode_glyph(images[g], uint8_t(k_glyph_metrics[g].advance_px / 4)));
  }
  return codes;
}

}  // namespace

GlyphBudget measure_glyph_budget() {
  GlyphBudget budget{0, k_glyph_blob_size - k_first_routine, 0, 0};
  for (const GlyphCode& code : encode_all_glyphs()) {
    budget.routine_bytes += routine_size(code);
    for (const auto& plane : code.planes) {
      budget.runs += plane.size();
      for (const auto& run : plane) budget.pixels += run.stores.size();
    }
  }
  return budget;
}

std::vector<uint8_t> build_glyph_blob() {
  std::vector<GlyphCode> codes = encode_all_glyphs();
  std::size_t used = 0;
  for (const GlyphCode& code : codes) used += routine_size(code);
  const std::size_t room = k_glyph_blob_size - k_first_routine;
  if (used > room) {
    // A design error, not a user's: the glyphs have to be made cheaper.
    throw std::length_error("glyph blob: the glyph routines need " + std::to_string(used) + " bytes, " +
                            std::to_string(used - room) + " more than the " + std::to_string(room) +
                            " the blob holds");
  }
  if (!pad_glyph_codes(codes, room - used))
    throw std::logic_error("glyph blob: cannot pad the glyph routines");

  // shl bx, 1 / jmp cs:[bx + 6]: the caller passes the glyph number in BX and DI points at the destination.
  std::vector<uint8_t> blob{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
  blob.resize(k_first_routine, 0);
  for (std::size_t g = 0; g < k_glyph_count; ++g) {
    const std::size_t start = blob.size();
    blob[k_table_offset + 2 * g] = uint8_t(start & 0xFF);
    blob[k_table_offset + 2 * g + 1] = uint8_t(start >> 8);
    append_routine(codes[g], blob);
  }
  if (blob.size() != k_glyph_blob_size) throw std::logic_error("glyph blob: padding missed the size");
  return blob;
}

}  // namespace zorvante
