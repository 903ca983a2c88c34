#include "tools/font/glyph_blob.h"

#include <stdexcept>
#include <string>

#include "tools/font/glyph_encoder.h"
#include "tools/font/glyph_image.h"

namespace zorvante {

namespace {

constexpr std::size_t k_table_offset = 6;
constexpr std::size_t k_first_routine = 134;  // after the dispatcher, the table and 54 zero bytes

constexpr std::size_t k_room = k_glyph_blob_size - k_first_routine;
// Each routine: four plane selections (7 bytes) and section ends (2), the advance and return (4).
constexpr std::size_t k_routine_frame_bytes = 4 * (7 + 2) + 4;

std::size_t designed_pixels() {
  std::size_t pixels = 0;
  for (const GlyphMetrics& m : k_glyph_metrics) pixels += m.pixels;
  return pixels;
}

// The colour runs the blob has room for once every pixel has its one 4-byte store: each run is 2 bytes.
std::size_t runs_with_room() {
  const std::size_t fixed = k_glyph_count * k_routine_frame_bytes + 4 * designed_pixels();
  if (fixed > k_room || (k_room - fixed) % 2 != 0)
    throw std::logic_error("glyph blob: the designed pixels do not leave an even number of bytes for runs");
  return (k_room - fixed) / 2;
}

std::vector<GlyphCode> encode_all_glyphs() {
  const auto images = render_glyph_images();
  std::vector<GlyphCode> codes;
  for (std::size_t g = 0; g < k_glyph_count; ++g) {
    codes.push_back(encode_glyph(images[g], uint8_t(k_glyph_metrics[g].advance_px / 4)));
  }
  return codes;
}

}  // namespace

std::array<GlyphImage, k_glyph_count> render_glyph_images() {
  auto images = shade_glyph_images();
  if (!fit_colour_runs(images, runs_with_room())) {
    // A design error, not a user's: the shading has to use more shades per plane.
    throw std::length_error("glyph blob: the shading gives " + std::to_string(count_colour_runs(images)) +
                            " colour runs, fewer than the " + std::to_string(runs_with_room()) +
                            " that fill the blob");
  }
  return images;
}

GlyphBudget measure_glyph_budget() {
  GlyphBudget budget{0, k_room, 0, 0, count_colour_runs(shade_glyph_images())};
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
  const std::vector<GlyphCode> codes = encode_all_glyphs();
  std::size_t used = 0;
  for (const GlyphCode& code : codes) used += routine_size(code);
  if (used != k_room) {
    throw std::logic_error("glyph blob: the glyph routines take " + std::to_string(used) +
                           " bytes, not the " + std::to_string(k_room) + " the blob holds");
  }

  // shl bx, 1 / jmp cs:[bx + 6]: the caller passes the glyph number in BX and DI points at the destination.
  std::vector<uint8_t> blob{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
  blob.resize(k_first_routine, 0);
  for (std::size_t g = 0; g < k_glyph_count; ++g) {
    const std::size_t start = blob.size();
    blob[k_table_offset + 2 * g] = uint8_t(start & 0xFF);
    blob[k_table_offset + 2 * g + 1] = uint8_t(start >> 8);
    append_routine(codes[g], blob);
  }
  return blob;
}

}  // namespace zorvante
