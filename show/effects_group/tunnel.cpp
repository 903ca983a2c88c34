#include "show/effects_group/tunnel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

constexpr uint16_t k_ring_points_paragraphs = 0x1000;  // the rings lie in the 64 KB after the general buffer
constexpr uint16_t k_ring_row_step = 1150;             // texture rows per ring, 8.8 fixed point, shrinking by
constexpr uint16_t k_ring_row_step_shrink = 10;        // this much per ring: the far rings bunch together
constexpr uint16_t k_nearest_shade = 0x8C00;           // 140 subtracted from the innermost points' texels
constexpr uint16_t k_shade_per_ring = 280;             // down to 1 for the outermost ring
constexpr uint16_t k_depth_per_frame = 2561;
constexpr uint16_t k_wave_per_ring = 1300;

// CRTC register 9 (maximum scan line): each stored row is scanned lines + 1 times.
void set_max_scan_line(Machine& m, uint8_t lines) {
  m.out8(k_crtc_index, 9);
  m.out8(k_crtc_data, lines);
}

// Retrace begins: show the page drawn last, flip, and wait out the retrace before drawing the next.
void flip_at_retrace(Machine& m, GroupState& g) {
  m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
  show_page_number(m, uint8_t(g.page_toggle & 1));
  g.page_toggle ^= 1;
  m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
}

uint16_t ring_points_segment(const Program& p) {
  return uint16_t(p.globals.buffer_seg + k_ring_points_paragraphs);
}

// Cells of `rows` rows `stride` bytes apart onto the page two pixels a byte: pixel n = 160 y + x in planes 0
// and 1 or 2 and 3 by its parity, at byte first_byte + n / 2, as the show writes them pixel by pixel with the
// map mask set for each. Here a pass per pair of planes: each pair's bytes of all the rows lie in one run of
// the page, written at once. The map mask is written twice instead of twice a pixel, and is left on planes 2
// and 3 as the pixel-by-pixel order leaves it.
void write_pair_plane_rows(Machine& m, uint16_t page, uint16_t first_byte, int rows, const uint8_t* cells,
                           std::size_t stride) {
  constexpr std::size_t k_row_bytes = k_tunnel_shown_columns / 2;
  std::array<std::array<uint8_t, k_row_bytes * k_tunnel_shown_rows>, 2> halves;
  for (std::size_t y = 0; y < std::size_t(rows); ++y) {
    const uint8_t* row = cells + stride * y;
    uint8_t* even = halves[0].data() + k_row_bytes * y;
    uint8_t* odd = halves[1].data() + k_row_bytes * y;
#if defined(__SSE2__)
    // Sixteen cells of each parity from 32 cells: the low and the high bytes of their 16-bit pairs.
    static_assert(k_row_bytes % 16 == 0);
    const __m128i low_bytes = _mm_set1_epi16(0xFF);
    for (std::size_t i = 0; i < k_row_bytes; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i + 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(even + i),
                       _mm_packus_epi16(_mm_and_si128(a, low_bytes), _mm_and_si128(b, low_bytes)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + i),
                       _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#else
    for (std::size_t i = 0; i < k_row_bytes; ++i) {
      even[i] = row[2 * i];
      odd[i] = row[2 * i + 1];
    }
#endif
  }
  for (uint16_t half = 0; half < 2; ++half) {
    select_pair_planes(m, half);
    m.memory().write_block(page, first_byte, std::span(halves[half].data(), k_row_bytes * std::size_t(rows)));
  }
}

// Rows of the disc's cells, each the average of its 16 neighbours, four each way, without the cell itself;
// past either side of a row lie zero bytes of the buffer (or of the guard rows in front of row 0).
void blur_rows(const TunnelState& s, std::span<uint8_t> cells, int rows) {
  constexpr std::ptrdiff_t k_row = k_tunnel_buffer_stride;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* c = s.tunnel_row(y);
    uint8_t* out = cells.data() + std::size_t(k_tunnel_shown_columns * y);
    for (std::ptrdiff_t x = 0; x < k_tunnel_shown_columns; ++x) {
      const uint8_t* b = c + x;
      const unsigned sum = unsigned(b[-1]) + b[1] + b[-2] + b[2] + b[-3] + b[3] + b[-4] + b[4] + b[-k_row] +
                           b[k_row] + b[-2 * k_row] + b[2 * k_row] + b[-3 * k_row] + b[3 * k_row] +
                           b[-4 * k_row] + b[4 * k_row];
      out[x] = uint8_t(sum >> 4);
    }
  }
}

}  // namespace

void clear_tunnel_rows(TunnelState& s) {
  // Rows 0..99 only: whatever row 100 took stays there, never shown.
  std::fill(s.tunnel_row(0), s.tunnel_row(k_tunnel_shown_rows), uint8_t{0});
}

void build_ring_shifts(TunnelState& s, const std::array<uint8_t, 256>& sine) {
  for (std::size_t i = 0; i < k_tunnel_rings; ++i) {
    s.ring_shift_x[i] = sine[uint8_t(s.shift_phase_x + i)];
    s.ring_shift_y[i] = sine[uint8_t(s.shift_phase_y + i)];
  }
}

namespace {

// The two ways the rings are plotted: the tunnel of phase 1, the disc of phase 2.
enum class RingShape : uint8_t { tunnel, disc };

// What moves on from ring to ring as the points are plotted, each time the count comes round to 0. The
// texture row comes from a running row along the tunnel, 8.8 fixed point, whose step shrinks ring by ring so
// the far rings bunch together. The tunnel's rings also darken and take their offsets from the ring shifts;
// the disc's are lifted by a wave. The shade, the texture row and the offsets live in the state, where a
// frame leaves them for the next; the running row, the ring count and the wave start afresh each frame.
struct RingAdvance {
  TunnelState& s;
  const RingShape shape;
  uint16_t ring_row;
  uint16_t ring_row_step = k_ring_row_step;
  std::size_t ring = 0;  // rings advanced to: the tunnel's place in the ring shifts
  uint16_t wave_phase;   // the disc's

  // The tunnel starts on the nearest shade and texture row 0; the disc goes on from the outermost ring's
  // shade, as the tunnel left it, and the texture row and lift the last frame left.
  RingAdvance(TunnelState& state, RingShape ring_shape)
      : s(state),
        shape(ring_shape),
        ring_row(state.tunnel_depth),
        wave_phase(uint16_t(state.shift_phase_y << 8)) {
    if (shape != RingShape::tunnel) return;
    s.ring_shade = k_nearest_shade;
    s.ring_texel_row = 0;
  }

  void next_ring() {
    if (shape == RingShape::tunnel) s.ring_shade = uint16_t(s.ring_shade - k_shade_per_ring);
    s.ring_texel_row = uint8_t(ring_row >> 8);
    ring_row = uint16_t(ring_row + ring_row_step);
    ring_row_step = uint16_t(ring_row_step - k_ring_row_step_shrink);
    if (shape == RingShape::tunnel) {
      // Measured from the last entries, so the outermost rings stay put and the inner ones swing.
      s.ring_offset_y = int16_t((s.ring_shift_y[ring] >> 3) - (s.ring_shift_y[126] >> 3) - 20);
      s.ring_offset_x = int16_t((s.ring_shift_x[ring] >> 2) - (s.ring_shift_x[126] >> 2) - 20);
      ++ring;
    } else {
      s.ring_offset_y = int16_t(byte_sine_table[wave_phase >> 8] >> 5);
      wave_phase = uint16_t(wave_phase + k_wave_per_ring);
    }
  }
};

// The points from `first` on that share the ring parameters in force: up to the next advance, when the
// count comes round to 0 again, or to the last point.
int ring_run_length(int first, uint8_t point_counter) {
  return std::min(256 - int(point_counter), k_tunnel_points - first);
}

// Where a run of points lands: column x + x_add, row ((y + y_bias) >> y_shift) + y_add, both in 16 bits.
struct RunPlace {
  int x_add;
  int y_bias;
  int y_shift;
  int y_add;
};

// A run of `count` points (x, y byte pairs) into the cells from row 0 on: a point inside rows 0..100 and
// columns 0..159 sets its cell to shaded[k], k its place in the run, in the points' order.
void plot_point_run(uint8_t* cells, const uint8_t* points, int count, const uint8_t* shaded, RunPlace at) {
  int k = 0;
#if defined(__SSE2__)
  // Eight points at a time: their cells and whether each is inside, then the stores in order.
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  const __m128i x_add = _mm_set1_epi16(int16_t(at.x_add));
  const __m128i y_bias = _mm_set1_epi16(int16_t(at.y_bias));
  const __m128i y_shift = _mm_cvtsi32_si128(at.y_shift);
  const __m128i y_add = _mm_set1_epi16(int16_t(at.y_add));
  const __m128i last_row = _mm_set1_epi16(100);
  const __m128i last_column = _mm_set1_epi16(k_tunnel_shown_columns - 1);
  const __m128i zero = _mm_setzero_si128();
  for (; k + 8 <= count; k += 8) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(points + 2 * k));
    const __m128i x = _mm_add_epi16(_mm_and_si128(pairs, low_byte), x_add);
    const __m128i y =
        _mm_add_epi16(_mm_srl_epi16(_mm_add_epi16(_mm_srli_epi16(pairs, 8), y_bias), y_shift), y_add);
    const __m128i inside = _mm_and_si128(_mm_cmpeq_epi16(_mm_subs_epu16(x, last_column), zero),
                                         _mm_cmpeq_epi16(_mm_subs_epu16(y, last_row), zero));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(inside, zero)));
    if (mask == 0) continue;
    alignas(16) std::array<uint16_t, 8> cell;
    _mm_store_si128(reinterpret_cast<__m128i*>(cell.data()), _mm_add_epi16(_mm_slli_epi16(y, 8), x));
    for (; mask != 0; mask &= mask - 1) {
      const int j = std::countr_zero(mask);
      cells[cell[std::size_t(j)]] = shaded[k + j];
    }
  }
#endif
  for (; k < count; ++k) {
    const unsigned y = uint16_t(((points[2 * k + 1] + at.y_bias) >> at.y_shift) + at.y_add);
    const unsigned x = uint16_t(points[2 * k] + at.x_add);
    if (y <= 100 && x < k_tunnel_shown_columns) cells[y * k_tunnel_buffer_stride + x] = shaded[k];
  }
}

}  // namespace

void plot_tunnel_rings(Program& p, TunnelState& s) {
  // The points and the texture read in place, as the single reads would find them: the loop writes no
  // machine memory, only the buffer. Between two advances the offsets, the texture row and the shade stay
  // put, so each run of points takes its texels from that row shaded once.
  const Memory& mem = p.machine.memory();
  const std::span<const uint8_t> points = mem.ram_view(ring_points_segment(p), 0, 2 * k_tunnel_points);
  const std::span<const uint8_t> texture = mem.ram_view(p.globals.buffer_seg, 0, 0x10000);
  if (points.empty() || texture.empty()) {
    plot_tunnel_rings_exact(p, s);
    return;
  }
  RingAdvance advance(s, RingShape::tunnel);
  uint8_t point_counter = s.tunnel_spin;
  uint8_t* const cells = s.tunnel_row(0);
  for (int i = 0; i < k_tunnel_points;) {
    const int run = ring_run_length(i, point_counter);
    const uint8_t shade = uint8_t(s.ring_shade >> 8);
    const uint8_t* texels = texture.data() + (s.ring_texel_row << 8);
    std::array<uint8_t, 256> shaded;
    for (std::size_t c = 0; c < 256; ++c)
      shaded[c] = texels[c] < shade ? uint8_t{1} : uint8_t(texels[c] - shade);
    plot_point_run(cells, points.data() + 2 * i, run, shaded.data() + point_counter,
                   RunPlace{s.ring_offset_x, 0, 0, s.ring_offset_y});
    i += run;
    point_counter = uint8_t(point_counter + run);
    if (point_counter != 0) continue;
    advance.next_ring();
  }
}

void plot_tunnel_rings_exact(Program& p, TunnelState& s) {
  const Memory& mem = p.machine.memory();
  const uint16_t texture = p.globals.buffer_seg;
  const uint16_t points = ring_points_segment(p);
  RingAdvance advance(s, RingShape::tunnel);
  // The spin starts the count part way round, so the ring parameters switch part way along a data ring and
  // the texture column of a point is its place on the ring plus the spin.
  uint8_t point_counter = s.tunnel_spin;
  for (int i = 0; i < k_tunnel_points; ++i) {
    const uint8_t px = mem.read8(points, uint16_t(2 * i));
    const uint8_t py = mem.read8(points, uint16_t(2 * i + 1));
    const uint16_t y = uint16_t(py + s.ring_offset_y);
    const uint16_t x = uint16_t(px + s.ring_offset_x);
    if (y <= 100 && x < k_tunnel_shown_columns) {
      const uint8_t texel = mem.read8(texture, uint16_t(s.ring_texel_row << 8 | point_counter));
      const uint8_t shade = uint8_t(s.ring_shade >> 8);
      // A borrow gives 1, darkest but not empty; an exact match gives 0, which the gap fill covers.
      s.tunnel_row(y)[x] = texel < shade ? uint8_t{1} : uint8_t(texel - shade);
    }
    if (++point_counter != 0) continue;
    advance.next_ring();
  }
}

#if defined(__SSE2__)
namespace {

// Each empty cell of v takes the cell `Shift` columns above it (towards higher columns) or below it.
template <bool From_higher, int Shift>
__m128i fill_from_near(__m128i v) {
  const __m128i near = From_higher ? _mm_srli_si128(v, Shift) : _mm_slli_si128(v, Shift);
  return _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), near));
}

// Sixteen cells at a time: each empty cell takes the nearest non-empty one above it in the vector (towards
// higher columns) or below it, else `carry`.
template <bool From_higher>
__m128i fill_empty_cells(__m128i v, uint8_t carry) {
  v = fill_from_near<From_higher, 1>(v);
  v = fill_from_near<From_higher, 2>(v);
  v = fill_from_near<From_higher, 4>(v);
  v = fill_from_near<From_higher, 8>(v);
  return _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_set1_epi8(char(carry))));
}

}  // namespace

void fill_tunnel_gaps(TunnelState& s) {
  // The same fills sixteen cells at a time, each vector carrying in the cell next to it as the pass left
  // it: columns 79..0 from 80, then 50..159 from 49, the last vector laid back over the one before so as
  // not to reach column 160 (its cells are filled already, so filling them again changes nothing).
  constexpr std::array<int, 5> k_left_starts = {64, 48, 32, 16, 0};
  constexpr std::array<int, 7> k_right_starts = {50, 66, 82, 98, 114, 130, 144};
  for (int y = 0; y < k_tunnel_shown_rows; ++y) {
    uint8_t* row = s.tunnel_row(y);
    for (const int x : k_left_starts) {
      __m128i* at = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(at, fill_empty_cells<true>(_mm_loadu_si128(at), row[x + 16]));
    }
    for (const int x : k_right_starts) {
      __m128i* at = reinterpret_cast<__m128i*>(row + x);
      _mm_storeu_si128(at, fill_empty_cells<false>(_mm_loadu_si128(at), row[x - 1]));
    }
  }
}
#else
void fill_tunnel_gaps(TunnelState& s) {
  fill_tunnel_gaps_exact(s);
}
#endif

void fill_tunnel_gaps_exact(TunnelState& s) {
  for (int y = 0; y < k_tunnel_shown_rows; ++y) {
    uint8_t* row = s.tunnel_row(y);
    for (int x = 79; x >= 0; --x)
      if (row[x] == 0 && row[x + 1] != 0) row[x] = row[x + 1];
    for (int x = 50; x < k_tunnel_shown_columns; ++x)
      if (row[x] == 0 && row[x - 1] != 0) row[x] = row[x - 1];
  }
}

void show_tunnel_buffer(Program& p, const TunnelState& s, uint16_t page) {
  write_pair_plane_rows(p.machine, page, 0, k_tunnel_shown_rows, s.tunnel_row(0), k_tunnel_buffer_stride);
}

void plot_disc_rings(Program& p, TunnelState& s) {
  // As plot_tunnel_rings: the points and the texture in place, a run of points between two advances from
  // one texture row shaded once.
  const Memory& mem = p.machine.memory();
  const std::span<const uint8_t> points = mem.ram_view(ring_points_segment(p), 0, 2 * k_tunnel_points);
  const std::span<const uint8_t> texture = mem.ram_view(p.globals.buffer_seg, 0, 0x10000);
  if (points.empty() || texture.empty()) {
    plot_disc_rings_exact(p, s);
    return;
  }
  RingAdvance advance(s, RingShape::disc);
  uint8_t point_counter = s.tunnel_spin;
  const uint8_t shade = uint8_t(s.ring_shade >> 8);
  uint8_t* const cells = s.tunnel_row(0);
  for (int i = 0; i < k_tunnel_points;) {
    const int run = ring_run_length(i, point_counter);
    const uint8_t* texels = texture.data() + (s.ring_texel_row << 8);
    const int offset_y = s.ring_offset_y;
    std::array<uint8_t, 256> shaded;
    for (std::size_t c = 0; c < 256; ++c) {
      const uint16_t v = uint16_t(uint8_t(texels[c] - shade) - 4 * offset_y);
      shaded[c] = v <= 256 ? uint8_t(v) : uint8_t{1};
    }
    // Half height around row 40, lifted by the wave.
    plot_point_run(cells, points.data() + 2 * i, run, shaded.data() + point_counter,
                   RunPlace{-20, 10, 1, offset_y});
    i += run;
    point_counter = uint8_t(point_counter + run);
    if (point_counter != 0) continue;
    advance.next_ring();
  }
}

void plot_disc_rings_exact(Program& p, TunnelState& s) {
  const Memory& mem = p.machine.memory();
  const uint16_t texture = p.globals.buffer_seg;
  const uint16_t points = ring_points_segment(p);
  RingAdvance advance(s, RingShape::disc);
  uint8_t point_counter = s.tunnel_spin;
  const uint8_t shade = uint8_t(s.ring_shade >> 8);  // the outermost ring's, as the tunnel left it
  for (int i = 0; i < k_tunnel_points; ++i) {
    const uint8_t px = mem.read8(points, uint16_t(2 * i));
    const uint8_t py = mem.read8(points, uint16_t(2 * i + 1));
    // Half height around row 40, lifted by the wave.
    const uint16_t y = uint16_t(((py + 10) >> 1) + s.ring_offset_y);
    const uint16_t x = uint16_t(px - 20);
    if (y <= 100 && x < k_tunnel_shown_columns) {
      const uint8_t texel = mem.read8(texture, uint16_t(s.ring_texel_row << 8 | point_counter));
      // Lifted points are darker by 4 a row of lift.
      const uint16_t v = uint16_t(uint8_t(texel - shade) - 4 * s.ring_offset_y);
      s.tunnel_row(y)[x] = v <= 256 ? uint8_t(v) : uint8_t{1};
    }
    if (++point_counter != 0) continue;
    advance.next_ring();
  }
}

void show_blurred_disc(Program& p, const TunnelState& s, uint16_t page) {
  std::array<uint8_t, k_tunnel_shown_columns * k_disc_rows> cells;
  blur_rows(s, cells, k_disc_rows);
  write_pair_plane_rows(p.machine, page, k_disc_page_offset, k_disc_rows, cells.data(),
                        k_tunnel_shown_columns);
}

void run_tunnel(Program& p) {
  Machine& m = p.machine;
  GroupState& g = p.show->group;
  TunnelState& s = p.show->tunnel;

  clear_video_memory(m);
  read_texture(p);
  upload_palette_a(p);
  set_max_scan_line(m, 3);  // every stored row four times: 100 rows on screen
  stream_read(p, ring_points_segment(p), 0, k_ring_points_bytes);
  g.frame_counter = 0;

  for (;;) {
    flip_at_retrace(m, g);
    const uint16_t page = hidden_page_segment(g);
    clear_tunnel_rows(s);
    build_ring_shifts(s, byte_sine_table);
    plot_tunnel_rings(p, s);
    fill_tunnel_gaps(s);
    show_tunnel_buffer(p, s, page);
    s.tunnel_depth = uint16_t(s.tunnel_depth - k_depth_per_frame);
    s.shift_phase_x = uint8_t(s.shift_phase_x + 3);
    s.shift_phase_y = uint8_t(s.shift_phase_y + 2);
    s.tunnel_spin = uint8_t(s.tunnel_spin + 2);
    if (++g.frame_counter == k_tunnel_phase_1_frames) break;
    check_esc(p);
  }

  fade_out_palette_a(p);
  clear_video_memory(m);
  // A blue ramp: on the DAC red = green = i >> 3, blue = i >> 2.
  for (std::size_t i = 0; i < 256; ++i) {
    uint8_t* entry = g.palette_buffer_a.data() + k_colour_map_offset + 3 * i;
    entry[0] = uint8_t(i);
    entry[1] = uint8_t(i >> 1);
    entry[2] = uint8_t(i >> 1);
  }
  upload_palette_a(p);
  g.frame_counter = 0;

  for (;;) {
    flip_at_retrace(m, g);
    const uint16_t page = hidden_page_segment(g);
    clear_tunnel_rows(s);
    plot_disc_rings(p, s);
    show_blurred_disc(p, s, page);
    s.tunnel_depth = uint16_t(s.tunnel_depth - k_depth_per_frame);
    s.shift_phase_x = uint8_t(s.shift_phase_x + 3);
    s.shift_phase_y = uint8_t(s.shift_phase_y - 23);
    s.tunnel_spin = uint8_t(s.tunnel_spin + 1);
    if (++g.frame_counter == k_tunnel_phase_2_frames) break;
    check_esc(p);
  }

  fade_out_palette_a(p);
  set_max_scan_line(m, 1);  // 200 rows again
}

}  // namespace zorvante
