#include "show/picture_zoom.h"

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/display.h"
#include "program/program.h"

namespace zorvante {

namespace {

constexpr uint16_t k_picture_width = 320;
constexpr uint16_t k_row_bytes = 80;
constexpr uint16_t k_block_row_bytes = 2 * k_row_bytes;  // a block is two pixel rows tall
constexpr uint16_t k_byte_columns = 80;

}  // namespace

namespace {

constexpr std::size_t k_block_rows = k_page_bytes / k_block_row_bytes;
static_assert(k_block_rows * k_block_row_bytes == k_page_bytes, "every byte column has the same block rows");

// One block row down a column: the next source row, and one more where the running sum carries.
inline void step_down(uint16_t factor, uint16_t& source, uint16_t& vertical) {
  const uint16_t sum = uint16_t(vertical + factor);
  source = uint16_t(source + (sum < vertical ? 2 * k_picture_width : k_picture_width));  // carry: skip a row
  vertical = sum;
}

// The columns of the frame in the order the show walks them: byte column by byte column, in each the planes 0
// and 1 pass then the planes 2 and 3 pass. `visit(c, pass, source, vertical)` walks the column's block rows
// from its top block's source, stepping the running sum, which runs on through the whole frame (the skipped
// rows stagger across block columns).
template <typename VisitColumn>
void walk_zoom_columns(uint16_t factor, uint16_t anchor, VisitColumn&& visit) {
  // The view's left edge: the anchor less the anchor scaled by the factor (the product's high word), so a
  // factor near 65536 starts near column 0 and a factor of 0 starts at the anchor.
  uint16_t column = uint16_t(anchor - uint16_t((uint32_t(factor) * anchor) >> 16));
  uint16_t horizontal = 0;
  uint16_t vertical = 0;
  for (uint16_t c = 0; c < k_byte_columns; ++c) {
    for (std::size_t pass = 0; pass < k_zoom_pair_masks.size(); ++pass) {
      visit(c, pass, column, vertical);
      const uint16_t sum = uint16_t(horizontal + factor);
      column = uint16_t(column + 1 + (sum < horizontal ? 1 : 0));  // carry: skip a source column
      horizontal = sum;
    }
  }
}

using ZoomBlocks = std::array<std::array<std::array<uint8_t, k_byte_columns>, k_block_rows>, 2>;

// walk_zoom_blocks's walk with the picture in host memory, into the blocks by pass, block row and column,
// eight block rows at a time where the processor has SSE2.
void sample_zoom_blocks(uint16_t factor, uint16_t anchor, const uint8_t* picture, ZoomBlocks& blocks) {
#if defined(__SSE2__)
  const __m128i j = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i j_factor_low = _mm_mullo_epi16(j, _mm_set1_epi16(int16_t(factor)));
  const __m128i j_factor_high = _mm_mulhi_epu16(j, _mm_set1_epi16(int16_t(factor)));
  const __m128i sign = _mm_set1_epi16(int16_t(0x8000));
  const __m128i row_width = _mm_set1_epi16(int16_t(k_picture_width));
#endif
  walk_zoom_columns(factor, anchor, [&](uint16_t c, std::size_t pass, uint16_t source, uint16_t& vertical) {
    std::size_t r = 0;
#if defined(__SSE2__)
    // Row r + j of a chunk starting at row r with the sum at v lies j + carries rows below the chunk's
    // first, the carries being the high word of v + j * factor: the high word of j * factor, plus one where
    // the low words' sum wraps.
    for (; r + 8 <= k_block_rows; r += 8) {
      const __m128i v = _mm_set1_epi16(int16_t(vertical));
      const __m128i low = _mm_add_epi16(v, j_factor_low);
      // -1 where the low words' sum wrapped (an unsigned compare by way of the signed one).
      const __m128i wrapped = _mm_cmpgt_epi16(_mm_xor_si128(v, sign), _mm_xor_si128(low, sign));
      const __m128i rows = _mm_sub_epi16(_mm_add_epi16(j, j_factor_high), wrapped);
      const __m128i sources =
          _mm_add_epi16(_mm_set1_epi16(int16_t(source)), _mm_mullo_epi16(rows, row_width));
      [&]<std::size_t... k>(std::index_sequence<k...>) {
        ((blocks[pass][r + k][c] = picture[_mm_extract_epi16(sources, int(k))]), ...);
      }
      (std::make_index_sequence<8>());
      // On to the next chunk: eight steps of the sum at once.
      const uint32_t sum = uint32_t(vertical) + 8u * factor;
      source = uint16_t(source + (8u + (sum >> 16)) * k_picture_width);
      vertical = uint16_t(sum);
    }
#endif
    for (; r < k_block_rows; ++r) {
      blocks[pass][r][c] = picture[source];
      step_down(factor, source, vertical);
    }
  });
}

}  // namespace

void walk_zoom_blocks(uint16_t factor, uint16_t anchor, const ZoomBlockVisit& visit) {
  walk_zoom_columns(factor, anchor, [&](uint16_t c, std::size_t pass, uint16_t source, uint16_t& vertical) {
    for (uint16_t d = c; d < k_page_bytes; d = uint16_t(d + k_block_row_bytes)) {
      visit(c, pass, d, source);
      step_down(factor, source, vertical);
    }
  });
}

ZoomResult draw_zoom_frame(Program& p, ZoomState& zoom, uint16_t picture_seg) {
  p.globals.draw_seg ^= k_page_toggle;
  if (zoom.zoom_factor == 0) return ZoomResult::finished;

  Machine& m = p.machine;
  Memory& memory = m.memory();
  const uint16_t page = p.globals.draw_seg;
  // The blocks are sampled in the show's order, then written a pass's whole row at a time: the same bytes
  // land in the same planes (the two passes of a column never share a plane), with two map mask writes in
  // place of 160. The picture is in RAM, so no write can change what a later read sees.
  ZoomBlocks blocks;
  // The picture read in place where it lies in RAM (all reads come before any write).
  if (const std::span<const uint8_t> picture = memory.ram_view(picture_seg, 0, 0x10000); !picture.empty()) {
    sample_zoom_blocks(zoom.zoom_factor, zoom.zoom_anchor_x, picture.data(), blocks);
  } else {
    walk_zoom_blocks(zoom.zoom_factor, zoom.zoom_anchor_x,
                     [&](uint16_t c, std::size_t pass, uint16_t d, uint16_t source) {
                       blocks[pass][d / k_block_row_bytes][c] = memory.read8(picture_seg, source);
                     });
  }
  for (std::size_t pass = 0; pass < k_zoom_pair_masks.size(); ++pass) {
    set_plane_mask(m, k_zoom_pair_masks[pass]);
    for (std::size_t r = 0; r < k_block_rows; ++r) {
      const uint16_t row = uint16_t(r * k_block_row_bytes);
      memory.write_block(page, row, blocks[pass][r]);
      memory.write_block(page, uint16_t(row + k_row_bytes), blocks[pass][r]);
    }
  }

  zoom.zoom_factor = uint16_t(zoom.zoom_factor - zoom.zoom_step);
  return ZoomResult::drawn;
}

}  // namespace zorvante
