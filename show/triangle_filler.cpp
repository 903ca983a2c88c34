#include "show/triangle_filler.h"

#include <utility>

#include "display/display.h"
#include "program/program.h"

namespace zorvante {

namespace {

// Plane bits (plane 0 = bit 0) of a span's first byte by its start phase, of its last byte by its end phase,
// and of a span that lies inside one byte by start phase and length (1 to 4).
constexpr std::array<uint8_t, 4> left_edge_masks = {15, 14, 12, 8};
constexpr std::array<uint8_t, 4> right_edge_masks = {1, 3, 7, 15};
constexpr std::array<std::array<uint8_t, 5>, 4> short_span_masks = [] {
  std::array<std::array<uint8_t, 5>, 4> masks{};
  for (unsigned p = 0; p < 4; ++p)
    for (unsigned n = 1; p + n <= 4; ++n) masks[p][n] = uint8_t(((1u << n) - 1) << p);
  return masks;
}();

// The running values of one half: the left end's linear address, the span length and the two fraction
// accumulators.
struct SpanWalk {
  uint16_t address = 0;
  uint16_t length = 0;
  uint32_t edge_accumulator = 0;
  uint32_t length_accumulator = 0;
};

// n pixels from linear address a: a masked first byte, whole bytes with all planes, a masked last byte; a
// span inside one byte is one masked write.
void draw_span(Machine& m, uint16_t segment, uint8_t colour, uint16_t a, uint16_t n) {
  if (n == 0) return;
  Memory& memory = m.memory();
  const unsigned p = a & 3u;
  const uint16_t b = uint16_t(a >> 2);
  if (n <= 4 && p + n <= 4) {
    set_plane_mask(m, short_span_masks[p][n]);
    memory.write8(segment, b, colour);
    return;
  }
  set_plane_mask(m, left_edge_masks[p]);
  memory.write8(segment, b, colour);
  const unsigned e = p + n - 1u;  // the last pixel, counted from plane 0 of the first byte
  const unsigned k = e / 4 - 1;   // whole bytes between the two ends
  if (k > 0) {
    set_plane_mask(m, 0x0F);
    for (unsigned i = 1; i <= k; ++i) memory.write8(segment, uint16_t(b + i), colour);
  }
  set_plane_mask(m, right_edge_masks[e & 3u]);
  memory.write8(segment, uint16_t(b + k + 1), colour);
}

bool add_with_carry(uint32_t& accumulator, uint32_t fraction) {
  const uint32_t sum = accumulator + fraction;
  const bool carry = sum < accumulator;
  accumulator = sum;
  return carry;
}

// One half, from the walk's row to end_row - 1: the upper half's spans grow, the lower half's shrink. The
// loop ends on the address alone: it is below the end row's start exactly while the row is above it.
template <bool k_growing>
void fill_half(Machine& m, uint16_t segment, uint8_t colour, SpanWalk& walk, const Slope& edge,
               const Slope& length, uint16_t end_address) {
  const uint16_t row_advance = uint16_t(k_screen_row_bytes + edge.integer);
  do {
    draw_span(m, segment, colour, walk.address, walk.length);
    const uint16_t change =
        uint16_t(length.integer + (add_with_carry(walk.length_accumulator, length.fraction) ? 1 : 0));
    walk.length = k_growing ? uint16_t(walk.length + change) : uint16_t(walk.length - change);
    if (add_with_carry(walk.edge_accumulator, edge.fraction))
      walk.address = edge.backwards ? uint16_t(walk.address - 1) : uint16_t(walk.address + 1);
    walk.address = uint16_t(walk.address + row_advance);
  } while (walk.address < end_address);
}

uint16_t magnitude_of_difference(uint16_t a, uint16_t b) {
  return a >= b ? uint16_t(a - b) : uint16_t(b - a);
}

}  // namespace

Slope slope_division(int32_t difference, uint16_t height) {
  const uint32_t n = uint32_t(difference < 0 ? -difference : difference);
  const uint16_t whole = uint16_t(n / height);
  const uint32_t fraction = uint32_t((uint64_t(n % height) << 32) / height);
  return {difference < 0 ? int16_t(-whole) : int16_t(whole), fraction, difference < 0};
}

void build_row_offset_table(RowOffsetTable& table) {
  for (std::size_t y = 0; y < table.size(); ++y) table[y] = uint16_t(y * k_screen_row_bytes);
}

void fill_triangle(Program& p, const RowOffsetTable& row_offset_table, ScreenPoint a, ScreenPoint b,
                   ScreenPoint c, uint8_t colour) {
  if ((a.x == b.x && b.x == c.x) || (a.y == b.y && b.y == c.y)) return;
  Machine& m = p.machine;
  const uint16_t segment = p.globals.draw_seg;

  ScreenPoint t = a, mid = b, bottom = c;
  if (t.y > mid.y) std::swap(t, mid);
  if (mid.y > bottom.y) std::swap(mid, bottom);
  if (t.y > mid.y) std::swap(t, mid);
  const auto diff = [](uint16_t to, uint16_t from) { return int32_t(to) - int32_t(from); };

  SpanWalk walk;
  if (mid.y == bottom.y) {  // flat bottom: the bottom row itself is not filled
    if (!(bottom.x > mid.x)) std::swap(mid, bottom);
    const uint16_t h = uint16_t(bottom.y - t.y);
    const Slope edge = slope_division(diff(mid.x, t.x), h);
    const Slope length = slope_division(diff(bottom.x, mid.x), h);
    walk.address = uint16_t(row_offset_table[t.y] + t.x);
    walk.length = 3;
    fill_half<true>(m, segment, colour, walk, edge, length, row_offset_table[bottom.y]);
    return;
  }
  if (mid.y == t.y) {  // flat top
    if (!(mid.x > t.x)) std::swap(t, mid);
    const Slope edge = slope_division(diff(bottom.x, t.x), uint16_t(bottom.y - t.y));
    const Slope length = slope_division(diff(mid.x, t.x), uint16_t(bottom.y - mid.y));
    walk.address = uint16_t(row_offset_table[t.y] + t.x);
    walk.length = uint16_t(mid.x - t.x + 2);
    fill_half<false>(m, segment, colour, walk, edge, length, row_offset_table[bottom.y]);
    return;
  }

  // General case. N / H is the long edge's x at the middle row; every product stays below 65,536 on screen.
  const uint16_t upper_rows = uint16_t(mid.y - t.y);
  const uint16_t lower_rows = uint16_t(bottom.y - mid.y);
  const uint16_t h = uint16_t(bottom.y - t.y);
  const uint16_t n = uint16_t(upper_rows * bottom.x + lower_rows * t.x);
  const uint16_t long_edge_x = uint16_t(n / h);
  const uint16_t offset_at_middle = magnitude_of_difference(uint16_t(mid.x * h), n);  // |xM H - N|
  const Slope upper_length = slope_division(offset_at_middle, uint16_t(upper_rows * h));
  const Slope lower_length = slope_division(offset_at_middle, uint16_t(lower_rows * h));
  Slope upper_edge, lower_edge;
  if (long_edge_x <= mid.x) {  // the long edge is the left edge of both halves
    upper_edge = lower_edge = slope_division(diff(bottom.x, t.x), h);
  } else {
    upper_edge = slope_division(diff(mid.x, t.x), upper_rows);
    lower_edge = slope_division(diff(bottom.x, mid.x), lower_rows);
  }
  walk.address = uint16_t(row_offset_table[t.y] + t.x);
  walk.length = 3;
  fill_half<true>(m, segment, colour, walk, upper_edge, upper_length, row_offset_table[mid.y]);
  // The lower half runs on from the address the upper half reached.
  walk.length = uint16_t(magnitude_of_difference(mid.x, long_edge_x) + 2);
  walk.edge_accumulator = 0;
  walk.length_accumulator = 0;
  fill_half<false>(m, segment, colour, walk, lower_edge, lower_length, row_offset_table[bottom.y]);
}

}  // namespace zorvante
