#include "tools/font/glyph_encoder.h"

namespace zorvante {

namespace {

constexpr std::size_t k_plane_select_bytes = 7;   // BA C4 03 B8 02 m EF
constexpr std::size_t k_section_close_bytes = 2;  // B0 FF
constexpr std::size_t k_run_bytes = 2;            // B0 c
constexpr std::size_t k_store_bytes = 4;          // 88 85 lo hi
constexpr std::size_t k_return_bytes = 4;         // B8 a 00 CB
constexpr int k_row_bytes = 80;

}  // namespace

GlyphCode encode_glyph(const GlyphImage& image, uint8_t advance_columns) {
  GlyphCode code{{}, advance_columns};
  for (int plane = 0; plane < 4; ++plane) {
    for (int colour = 1; colour < 256; ++colour) {
      ColourRun run{uint8_t(colour), {}};
      for (int y = 0; y < k_glyph_cell_rows; ++y) {
        for (int x = plane; x < k_glyph_cell_columns; x += 4) {
          if (image.colour[std::size_t(y)][std::size_t(x)] == colour)
            run.stores.push_back(uint16_t(y * k_row_bytes + x / 4));
        }
      }
      if (!run.stores.empty()) code.planes[std::size_t(plane)].push_back(std::move(run));
    }
  }
  return code;
}

std::size_t routine_size(const GlyphCode& code) {
  std::size_t size = 4 * (k_plane_select_bytes + k_section_close_bytes) + k_return_bytes;
  for (const auto& plane : code.planes) {
    for (const auto& run : plane) size += k_run_bytes + k_store_bytes * run.stores.size();
  }
  return size;
}

bool pad_glyph_codes(std::span<GlyphCode> codes, std::size_t extra_bytes) {
  std::vector<std::vector<ColourRun*>> runs_of_glyph;
  for (auto& code : codes) {
    std::vector<ColourRun*> runs;
    for (auto& plane : code.planes) {
      for (auto& run : plane) runs.push_back(&run);
    }
    if (!runs.empty()) runs_of_glyph.push_back(std::move(runs));
  }
  if (runs_of_glyph.empty()) return extra_bytes == 0;

  // Every re-store repeats a store of its own run: same plane, same pixel, same colour. It draws nothing
  // the routine did not already draw. The re-stores are spread evenly so no glyph gets much slower.
  const std::size_t restores = extra_bytes / k_store_bytes;
  const std::size_t glyphs = runs_of_glyph.size();
  for (std::size_t g = 0; g < glyphs; ++g) {
    std::vector<ColourRun*>& runs = runs_of_glyph[g];
    std::vector<std::size_t> original;
    for (const ColourRun* run : runs) original.push_back(run->stores.size());
    const std::size_t count = restores / glyphs + (g < restores % glyphs ? 1 : 0);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t r = k % runs.size();
      const std::size_t round = k / runs.size();
      runs[r]->stores.push_back(runs[r]->stores[round % original[r]]);
    }
  }
  if (extra_bytes % k_store_bytes == 0) return true;

  // A remainder of 2: a second B0 with the colour already selected, splitting one run in two.
  for (auto& code : codes) {
    for (auto& plane : code.planes) {
      for (std::size_t r = 0; r < plane.size(); ++r) {
        if (plane[r].stores.size() >= 2) {
          ColourRun tail{plane[r].colour, {plane[r].stores.back()}};
          plane[r].stores.pop_back();
          plane.insert(plane.begin() + std::ptrdiff_t(r) + 1, std::move(tail));
          return true;
        }
      }
    }
  }
  return false;
}

void append_routine(const GlyphCode& code, std::vector<uint8_t>& out) {
  for (std::size_t plane = 0; plane < 4; ++plane) {
    // mov dx, 3C4h / mov ax, 0m02h / out dx, ax: sequencer index 2 (map mask) = 1 << plane.
    const uint8_t mask = uint8_t(1u << plane);
    out.insert(out.end(), {0xBA, 0xC4, 0x03, 0xB8, 0x02, mask, 0xEF});
    for (const auto& run : code.planes[plane]) {
      out.insert(out.end(), {0xB0, run.colour});  // mov al, c
      for (uint16_t d : run.stores) {
        // mov [di + d16], al
        out.insert(out.end(), {0x88, 0x85, uint8_t(d & 0xFF), uint8_t(d >> 8)});
      }
    }
    out.insert(out.end(), {0xB0, 0xFF});
  }
  out.insert(out.end(), {0xB8, code.advance_columns, 0x00, 0xCB});  // mov ax, a / retf
}

}  // namespace zorvante
