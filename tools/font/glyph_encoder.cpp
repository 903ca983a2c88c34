/*
 * Turns glyph pixels into 16-bit x86 routines that draw them through the VGA map mask, and adjusts
 * the shading so the code can reach an exact size. fit_colour_runs merges rare shades in the
 * images first; encode_glyph then groups pixels by plane and colour, and append_routine writes the
 * bytes. routine_size and count_colour_runs work out the cost without writing anything, so these
 * functions must agree that a run is one non-zero colour in one plane of one glyph.
 */
#include "tools/font/glyph_encoder.h"

#include <algorithm>

namespace zorvante {

namespace {

// These sizes must match what append_routine writes: build_glyph_blob checks its total through
// routine_size, so a change to one has to be made in both.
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
    // Colour 0 is skipped because it means no ink. A pixel at row 3, column 9 lands in plane 1
    // with displacement 3 * 80 + 2 = 242.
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
  // A glyph without ink still costs 4 * (7 + 2) + 4 = 40 bytes.
  std::size_t size = 4 * (k_plane_select_bytes + k_section_close_bytes) + k_return_bytes;
  for (const auto& plane : code.planes) {
    for (const auto& run : plane) size += k_run_bytes + k_store_bytes * run.stores.size();
  }
  return size;
}

std::size_t count_colour_runs(std::span<const GlyphImage> images) {
  std::size_t runs = 0;
  for (const GlyphImage& image : images) {
    for (int plane = 0; plane < 4; ++plane) {
      std::array<bool, 256> used{};
      for (int y = 0; y < k_glyph_cell_rows; ++y) {
        for (int x = plane; x < k_glyph_cell_columns; x += 4)
          used[image.colour[std::size_t(y)][std::size_t(x)]] = true;
      }
      for (int colour = 1; colour < 256; ++colour) runs += used[std::size_t(colour)] ? 1 : 0;
    }
  }
  return runs;
}

bool fit_colour_runs(std::span<GlyphImage> images, std::size_t runs) {
  std::size_t have = count_colour_runs(images);
  if (have < runs) return false;
  // Pixels per ink level, per glyph and plane.
  using Levels = std::array<int, k_ink_colours.size()>;
  // Non-zero pixels must be ink colours: another value gives index 12, one past the end of Levels.
  const auto level_of = [](uint8_t colour) {
    return std::size_t(std::find(k_ink_colours.begin(), k_ink_colours.end(), colour) - k_ink_colours.begin());
  };
  std::vector<std::array<Levels, 4>> counts(images.size());
  for (std::size_t g = 0; g < images.size(); ++g) {
    for (int y = 0; y < k_glyph_cell_rows; ++y) {
      for (int x = 0; x < k_glyph_cell_columns; ++x) {
        const uint8_t colour = images[g].colour[std::size_t(y)][std::size_t(x)];
        if (colour != 0) ++counts[g][std::size_t(x % 4)][level_of(colour)];
      }
    }
  }
  // Each pass empties one level of one plane, so the run count drops by exactly one and needs no
  // recount.
  for (; have > runs; --have) {
    // The rarest colour of any glyph's plane that has another colour to go to; the first such on a tie.
    std::size_t glyph = 0, plane = 0, level = 0;
    int fewest = 1 << 30;
    for (std::size_t g = 0; g < counts.size(); ++g) {
      for (std::size_t p = 0; p < 4; ++p) {
        const Levels& c = counts[g][p];
        if (std::count_if(c.begin(), c.end(), [](int n) { return n > 0; }) < 2) continue;
        for (std::size_t l = 0; l < c.size(); ++l) {
          if (c[l] > 0 && c[l] < fewest) fewest = c[l], glyph = g, plane = p, level = l;
        }
      }
    }
    // Every inked plane is down to one shade; merges already made stay in the images.
    if (fewest == 1 << 30) return false;
    Levels& c = counts[glyph][plane];
    std::size_t target = c.size();
    // Distance counts places in k_ink_colours, so 0xF7 and 0xF9 are neighbours. The loop ends
    // because the plane has a second used level; equal counts on both sides pick the higher one.
    for (std::size_t distance = 1; target == c.size(); ++distance) {
      const bool below = level >= distance && c[level - distance] > 0;
      const bool above = level + distance < c.size() && c[level + distance] > 0;
      if (below && above)
        target = c[level - distance] > c[level + distance] ? level - distance : level + distance;
      else if (below)
        target = level - distance;
      else if (above)
        target = level + distance;
    }
    for (int y = 0; y < k_glyph_cell_rows; ++y) {
      for (int x = int(plane); x < k_glyph_cell_columns; x += 4) {
        uint8_t& colour = images[glyph].colour[std::size_t(y)][std::size_t(x)];
        if (colour == k_ink_colours[level]) colour = k_ink_colours[target];
      }
    }
    c[target] += c[level];
    c[level] = 0;
  }
  return true;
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
    // This load of AL does not affect the drawing: the mov ax of the next plane or of the return
    // overwrites it.
    out.insert(out.end(), {0xB0, 0xFF});
  }
  out.insert(out.end(), {0xB8, code.advance_columns, 0x00, 0xCB});  // mov ax, a / retf
}

}  // namespace zorvante
