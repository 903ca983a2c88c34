#include "session/stereo_resampler.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>

// The 128- and 256-bit kernels are for x86-64, whose baseline has SSE2; AVX2 is used where the processor has
// it.
#if (defined(__x86_64__) || defined(_M_X64)) && defined(__SSE2__) && !defined(__EMSCRIPTEN__)
#define ZORVANTE_RESAMPLER_SSE2 1
#include <immintrin.h>
#if defined(__GNUC__) || defined(__clang__)
#define ZORVANTE_RESAMPLER_AVX2 1
#endif
#endif

namespace zorvante {

namespace {

constexpr int k_channels = 2;

// The modified Bessel function of the first kind, order 0, by its power series.
double bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double q = x * x / 4.0;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

// Rounds `row` (summing to 1) to `shift` bits of fraction so that it sums to exactly 1: the rounding's
// leftover goes, a unit each, to the coefficients that rounding moved furthest the other way. `errors` is
// room for the row's width.
void quantise_row(std::span<const double> row, int shift, int16_t* out, std::span<double> errors) {
  const int width = int(row.size());
  const int32_t one = int32_t(1) << shift;
  const double scale = one;
  int32_t sum = 0;
  for (int j = 0; j < width; ++j) {
    const double v = row[std::size_t(j)] * scale;
    const auto q = int32_t(v < 0 ? v - 0.5 : v + 0.5);  // to the nearest, halves away from 0
    out[j] = int16_t(q);
    errors[std::size_t(j)] = v - q;
    sum += q;
  }
  // A unit at a time to the coefficient whose rounding went furthest the other way (the first of equals, so
  // the choice is the same anywhere); the leftover is a few units, all one way. A coefficient moved once is
  // out of the running.
  const int32_t unit = sum < one ? 1 : -1;
  const double moved = -std::numeric_limits<double>::infinity();
  for (; sum != one; sum += unit) {
    int best = 0;
    double best_error = moved;
    for (int j = 0; j < width; ++j) {
      const double e = errors[std::size_t(j)] * unit;
      if (e > best_error) {
        best = j;
        best_error = e;
      }
    }
    out[best] = int16_t(out[best] + unit);
    errors[std::size_t(best)] = moved * unit;
  }
}

// The interpolated rows' loop comes twice where the machine has them, for 256-bit and for the baseline's
// 128-bit vectors, and the loader picks one: the same integers either way.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__EMSCRIPTEN__) && \
    (defined(__clang__) ? __clang_major__ >= 14 : defined(__GNUC__))
#define ZORVANTE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZORVANTE_VECTOR_CLONES
#endif

struct Stepping {
  const int16_t* rows;  // the filter's table
  int width;
  int shift;
  int64_t phases;
  int64_t step_whole;  // input frames an output advances by: step_whole + step_part / phases
  int64_t step_part;
  bool interpolated;
  const ResamplerFilter* filter;
};

// The rows of an exact table one output after another: the table in order, round and round.
struct RowCursor {
  const int16_t* at;
  const int16_t* begin;
  const int16_t* end;
  std::size_t width;
  // Unused (and at the table's start) for an interpolated table.
  RowCursor(const Stepping& s, int64_t phase)
      : at(s.rows + (s.interpolated ? 0 : std::size_t(s.filter->row_index(phase)) * std::size_t(s.width))),
        begin(s.rows),
        end(s.rows + (s.interpolated ? 0 : std::size_t(s.phases) * std::size_t(s.width))),
        width(s.interpolated ? 0 : std::size_t(s.width)) {}
  void next() {
    at += width;
    if (at == end) at = begin;
  }
};

// The row for `phase` of an interpolated table, into `scratch`, still summing to exactly 1.
ZORVANTE_VECTOR_CLONES
const int16_t* interpolate_row(const Stepping& s, int64_t phase, int16_t* __restrict scratch) {
  // Between rows r and r + 1 at a weight w / 2^15 of the second.
  const int64_t at = phase * ResamplerFilter::k_interpolated_rows;
  const int64_t r = at / s.phases;
  const auto w = int32_t((((at % s.phases) << 15) + s.phases / 2) / s.phases);
  const int16_t* a = s.rows + std::size_t(r) * std::size_t(s.width);
  const int16_t* b = a + s.width;
  int32_t sum = 0;
  for (int j = 0; j < s.width; ++j) {
    // |b - a| < 2^16 and w <= 2^15: the product fits.
    const int32_t c = a[j] + (((int32_t(b[j]) - a[j]) * w + (1 << 14)) >> 15);
    scratch[j] = int16_t(c);
    sum += c;
  }
  // The rounding's leftover to the larger of the middle two.
  const int half = s.width / 2;
  const int middle = std::abs(scratch[half - 1]) >= std::abs(scratch[half]) ? half - 1 : half;
  scratch[middle] = int16_t(scratch[middle] + ((int32_t(1) << s.shift) - sum));
  return scratch;
}

inline const int16_t* row_for(const Stepping& s, const RowCursor& row, int64_t phase,
                              int16_t* __restrict scratch) {
  return s.interpolated ? interpolate_row(s, phase, scratch) : row.at;
}

inline void advance(const Stepping& s, int64_t& frame, int64_t& phase) {
  phase += s.step_part;
  const bool carry = phase >= s.phases;
  frame += s.step_whole + int64_t(carry);
  phase -= carry ? s.phases : 0;
}

// Makes `count` output frames from the held input: the first lies at `frame` (the first of its window's input
// frames, as an index into left and right) and phase / phases of a frame further. Returns them advanced.
// The rule itself: 16-bit products summed in 32 bits a half row at a time (the half rows' magnitudes keep
// each sum in range), the two halves added in 64 bits, rounded and clamped.
void make_frames_plain(const Stepping& s, const int16_t* __restrict left, const int16_t* __restrict right,
                       int16_t* __restrict scratch, int64_t& frame, int64_t& phase, int16_t* __restrict out,
                       int64_t count) {
  const int64_t rounding = int64_t(1) << (s.shift - 1);
  const int half = s.width / 2;
  int64_t f = frame;
  int64_t p = phase;
  RowCursor row(s, p);
  for (int64_t n = 0; n < count; ++n) {
    const int16_t* __restrict c = row_for(s, row, p, scratch);
    const int16_t* __restrict l = left + f;
    const int16_t* __restrict r = right + f;
    int32_t left_sums[2] = {0, 0};
    int32_t right_sums[2] = {0, 0};
    for (int h = 0; h < 2; ++h) {
      int32_t left_sum = 0;
      int32_t right_sum = 0;
      for (int j = h * half; j < (h + 1) * half; ++j) {
        left_sum += int32_t(c[j]) * l[j];
        right_sum += int32_t(c[j]) * r[j];
      }
      left_sums[h] = left_sum;
      right_sums[h] = right_sum;
    }
    const int64_t left_value = (int64_t(left_sums[0]) + left_sums[1] + rounding) >> s.shift;
    const int64_t right_value = (int64_t(right_sums[0]) + right_sums[1] + rounding) >> s.shift;
    out[2 * n] = int16_t(std::clamp<int64_t>(left_value, INT16_MIN, INT16_MAX));
    out[2 * n + 1] = int16_t(std::clamp<int64_t>(right_value, INT16_MIN, INT16_MAX));
    advance(s, f, p);
    row.next();
  }
  frame = f;
  phase = p;
}

#ifdef ZORVANTE_RESAMPLER_SSE2
// The vector kernels keep four 32-bit sums apart until the end: left and right, first and second half row.
// Every lane of a sum holds products of one half row only, so it is a part of that half's sum and in range
// like it; the lanes' wrap-around additions then give each half's sum exactly, as the plain rule's does. The
// 64-bit step is done in 32 bits: with a = a1 * 2^shift + a0 (0 <= a0 < 2^shift) and b likewise,
// (a + b + rounding) >> shift = a1 + b1 + ((a0 + b0 + rounding) >> shift), and the 16-bit saturating pack is
// the clamp.

inline __m128i load_128(const int16_t* v) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
}

// From the sums [left first half, right first half, left second half, right second half] to the frame.
inline void store_frame_sse2(__m128i sums, __m128i shift, __m128i low_bits, __m128i rounding, int16_t* out) {
  const __m128i high = _mm_sra_epi32(sums, shift);
  const __m128i low = _mm_and_si128(sums, low_bits);
  const __m128i high_sum = _mm_add_epi32(high, _mm_srli_si128(high, 8));
  const __m128i low_sum = _mm_add_epi32(_mm_add_epi32(low, _mm_srli_si128(low, 8)), rounding);
  const __m128i value = _mm_add_epi32(high_sum, _mm_sra_epi32(low_sum, shift));
  const int32_t frame = _mm_cvtsi128_si32(_mm_packs_epi32(value, value));
  std::memcpy(out, &frame, sizeof frame);
}

// 8 taps a step; a half row is a multiple of 8.
void make_frames_sse2(const Stepping& stepping, const int16_t* __restrict left,
                      const int16_t* __restrict right, int16_t* __restrict scratch, int64_t& frame,
                      int64_t& phase, int16_t* __restrict out, int64_t count) {
  const Stepping s = stepping;
  const int half = s.width / 2;
  assert(half % 8 == 0);
  const __m128i shift = _mm_cvtsi32_si128(s.shift);
  const __m128i low_bits = _mm_set1_epi32((int32_t(1) << s.shift) - 1);
  const __m128i rounding = _mm_set1_epi32(int32_t(1) << (s.shift - 1));
  int64_t f = frame;
  int64_t p = phase;
  RowCursor row(s, p);
  for (int64_t n = 0; n < count; ++n) {
    const int16_t* c = row_for(s, row, p, scratch);
    const int16_t* l = left + f;
    const int16_t* r = right + f;
    __m128i left_first = _mm_setzero_si128(), left_second = _mm_setzero_si128();
    __m128i right_first = _mm_setzero_si128(), right_second = _mm_setzero_si128();
    for (int j = 0; j < half; j += 8) {
      const __m128i c_first = load_128(c + j);
      const __m128i c_second = load_128(c + half + j);
      left_first = _mm_add_epi32(left_first, _mm_madd_epi16(c_first, load_128(l + j)));
      left_second = _mm_add_epi32(left_second, _mm_madd_epi16(c_second, load_128(l + half + j)));
      right_first = _mm_add_epi32(right_first, _mm_madd_epi16(c_first, load_128(r + j)));
      right_second = _mm_add_epi32(right_second, _mm_madd_epi16(c_second, load_128(r + half + j)));
    }
    // Lane sums, to [left first, right first, left second, right second].
    const __m128i first = _mm_add_epi32(_mm_unpacklo_epi32(left_first, right_first),
                                        _mm_unpackhi_epi32(left_first, right_first));
    const __m128i second = _mm_add_epi32(_mm_unpacklo_epi32(left_second, right_second),
                                         _mm_unpackhi_epi32(left_second, right_second));
    const __m128i sums = _mm_add_epi32(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
    store_frame_sse2(sums, shift, low_bits, rounding, out + 2 * n);
    advance(s, f, p);
    row.next();
  }
  frame = f;
  phase = p;
}
#endif

#ifdef ZORVANTE_RESAMPLER_AVX2
__attribute__((target("avx2"))) inline __m256i load_256(const int16_t* v) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
}

// 16 taps a step. Where a half row is not a multiple of 16, the step across the middle of the row holds the
// first half's last 8 taps in its low 128 bits and the second half's first 8 in its high ones, and its sums
// go to the halves' sums at the end. `half` is known when compiling for the common widths (their steps
// unrolled). Returns [left first, right first, left second, right second] in each 128-bit half, to be added.
__attribute__((target("avx2"), always_inline)) inline __m256i frame_sums_avx2(const int16_t* c,
                                                                              const int16_t* l,
                                                                              const int16_t* r, int half) {
  const int whole_steps = half / 16;
  const bool across = half % 16 != 0;
  const int second = half + half % 16;  // where the second half's whole steps begin
  __m256i left_first = _mm256_setzero_si256(), left_second = _mm256_setzero_si256();
  __m256i right_first = _mm256_setzero_si256(), right_second = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int k = 0; k < whole_steps; ++k) {
    const int j = 16 * k;
    const __m256i c_first = load_256(c + j);
    const __m256i c_second = load_256(c + second + j);
    left_first = _mm256_add_epi32(left_first, _mm256_madd_epi16(c_first, load_256(l + j)));
    left_second = _mm256_add_epi32(left_second, _mm256_madd_epi16(c_second, load_256(l + second + j)));
    right_first = _mm256_add_epi32(right_first, _mm256_madd_epi16(c_first, load_256(r + j)));
    right_second = _mm256_add_epi32(right_second, _mm256_madd_epi16(c_second, load_256(r + second + j)));
  }
  // Lane sums: pairs, then quads.
  __m256i quads = _mm256_hadd_epi32(_mm256_hadd_epi32(left_first, right_first),
                                    _mm256_hadd_epi32(left_second, right_second));
  if (across) {
    const __m256i c_middle = load_256(c + half - 8);
    const __m256i pairs = _mm256_hadd_epi32(_mm256_madd_epi16(c_middle, load_256(l + half - 8)),
                                            _mm256_madd_epi16(c_middle, load_256(r + half - 8)));
    // [left, right, left, right] of the low 128 bits' taps, then of the high ones'; the low ones' to the
    // first half, the high ones' to the second.
    const __m256i middle = _mm256_hadd_epi32(pairs, pairs);
    quads = _mm256_add_epi32(quads, _mm256_blend_epi32(middle, _mm256_setzero_si256(), 0x3c));
  }
  return quads;
}

// store_frame_sse2 for two frames at once, one in each 128-bit half.
__attribute__((target("avx2"))) inline void store_two_frames_avx2(__m256i sums, __m128i shift,
                                                                  __m256i low_bits, __m256i rounding,
                                                                  int16_t* out) {
  const __m256i high = _mm256_sra_epi32(sums, shift);
  const __m256i low = _mm256_and_si256(sums, low_bits);
  const __m256i high_sum = _mm256_add_epi32(high, _mm256_srli_si256(high, 8));
  const __m256i low_sum = _mm256_add_epi32(_mm256_add_epi32(low, _mm256_srli_si256(low, 8)), rounding);
  const __m256i value = _mm256_add_epi32(high_sum, _mm256_sra_epi32(low_sum, shift));
  // Each half's frame in its lowest 32 bits, then both side by side.
  const __m256i packed = _mm256_packs_epi32(value, value);
  const __m256i both = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(both));
}

// `k_half` is the half row's width where it is known when compiling, else 0. From an exact table, two frames
// at a time.
template <int k_half, bool k_interpolated>
__attribute__((target("avx2"))) void make_frames_avx2(
    const Stepping& stepping, const int16_t* __restrict left, const int16_t* __restrict right,
    int16_t* __restrict scratch, int64_t& frame, int64_t& phase, int16_t* __restrict out, int64_t count) {
  const Stepping s = stepping;
  const int half = k_half != 0 ? k_half : s.width / 2;
  assert(half == s.width / 2 && half % 8 == 0 && s.interpolated == k_interpolated);
  const __m128i shift = _mm_cvtsi32_si128(s.shift);
  const __m128i low_bits = _mm_set1_epi32((int32_t(1) << s.shift) - 1);
  const __m128i rounding = _mm_set1_epi32(int32_t(1) << (s.shift - 1));
  int64_t f = frame;
  int64_t p = phase;
  RowCursor row(s, p);
  int64_t n = 0;
  if constexpr (!k_interpolated) {
    const __m256i low_bits_2 = _mm256_set1_epi32((int32_t(1) << s.shift) - 1);
    const __m256i rounding_2 = _mm256_set1_epi32(int32_t(1) << (s.shift - 1));
    for (; n + 2 <= count; n += 2) {
      const int16_t* c0 = row.at;
      const int64_t f0 = f;
      advance(s, f, p);
      row.next();
      const __m256i sums0 = frame_sums_avx2(c0, left + f0, right + f0, half);
      const __m256i sums1 = frame_sums_avx2(row.at, left + f, right + f, half);
      advance(s, f, p);
      row.next();
      const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(sums0, sums1, 0x20),
                                            _mm256_permute2x128_si256(sums0, sums1, 0x31));
      store_two_frames_avx2(sums, shift, low_bits_2, rounding_2, out + 2 * n);
    }
  }
  for (; n < count; ++n) {
    const int16_t* c = k_interpolated ? interpolate_row(s, p, scratch) : row.at;
    const __m256i quads = frame_sums_avx2(c, left + f, right + f, half);
    const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(quads), _mm256_extracti128_si256(quads, 1));
    store_frame_sse2(sums, shift, low_bits, rounding, out + 2 * n);
    advance(s, f, p);
    row.next();
  }
  frame = f;
  phase = p;
}
#endif

using MakeFrames = void (*)(const Stepping&, const int16_t*, const int16_t*, int16_t*, int64_t&, int64_t&,
                            int16_t*, int64_t);

MakeFrames frame_maker(ResamplerKernel kernel, [[maybe_unused]] int width,
                       [[maybe_unused]] bool interpolated) {
  switch (kernel) {
    case ResamplerKernel::plain:
      return make_frames_plain;
#ifdef ZORVANTE_RESAMPLER_SSE2
    case ResamplerKernel::sse2:
      return make_frames_sse2;
#endif
#ifdef ZORVANTE_RESAMPLER_AVX2
    case ResamplerKernel::avx2:
      // The widths of the chip's rates to 48 kHz and 44.1 kHz, most often 112.
      switch (width * 2 + int(interpolated)) {
        case 112 * 2:
          return make_frames_avx2<56, false>;
        case 112 * 2 + 1:
          return make_frames_avx2<56, true>;
        case 128 * 2:
          return make_frames_avx2<64, false>;
        case 144 * 2:
          return make_frames_avx2<72, false>;
        default:
          return interpolated ? make_frames_avx2<0, true> : make_frames_avx2<0, false>;
      }
#endif
    default:
      break;
  }
  assert(false && "a kernel this machine does not have");
  return make_frames_plain;
}

}  // namespace

std::vector<ResamplerKernel> resampler_kernels() {
  std::vector<ResamplerKernel> kernels{ResamplerKernel::plain};
#ifdef ZORVANTE_RESAMPLER_SSE2
  kernels.push_back(ResamplerKernel::sse2);
#endif
#ifdef ZORVANTE_RESAMPLER_AVX2
  if (__builtin_cpu_supports("avx2")) kernels.push_back(ResamplerKernel::avx2);
#endif
  return kernels;
}

void make_resampled_frames(const ResamplerFilter& filter, ResamplerKernel kernel,
                           std::span<const int16_t> left, std::span<const int16_t> right, int64_t first,
                           int64_t phase, std::span<int16_t> out) {
  const int64_t count = int64_t(out.size() / k_channels);
  assert(left.size() == right.size() && phase >= 0 && phase < filter.phases());
  if (count == 0) return;
  // The last frame's window ends within the input.
  assert(first >= 0 && first + ((count - 1) * filter.step() + phase) / filter.phases() + filter.width() <=
                           int64_t(left.size()));
  const Stepping stepping{.rows = filter.rows().data(),
                          .width = filter.width(),
                          .shift = filter.shift(),
                          .phases = filter.phases(),
                          .step_whole = filter.step() / filter.phases(),
                          .step_part = filter.step() % filter.phases(),
                          .interpolated = filter.interpolated(),
                          .filter = &filter};
  std::vector<int16_t> scratch(std::size_t(filter.width()));
  frame_maker(kernel, filter.width(), filter.interpolated())(stepping, left.data(), right.data(),
                                                             scratch.data(), first, phase, out.data(), count);
}

double sin_pi(double x) {
  // To [-0.5, 0.5] by sin(pi (x - 2k)) = sin(pi x) and sin(pi (1 - y)) = sin(pi y); both steps are exact.
  // Below 2^51, adding and taking away 1.5 * 2^52 rounds to the nearest integer, halves to even, as
  // nearbyint does but for the sign of a zero, which matters only for x = 0.
  if (x == 0.0) return 0.0;
  const double h = x / 2.0;
  constexpr double k_round = 6'755'399'441'055'744.0;  // 1.5 * 2^52
  const double whole = std::abs(h) < 0x1p51 ? (h + k_round) - k_round : std::nearbyint(h);
  double y = x - 2.0 * whole;
  if (y > 0.5) y = 1.0 - y;
  if (y < -0.5) y = -1.0 - y;
  // The Taylor series of sin(pi y) up to y^23: the first left-out term is under 1e-17 on this interval.
  static constexpr auto k_factors = [] {
    std::array<double, 11> f{};
    for (int k = 1; k <= 11; ++k) f[std::size_t(k - 1)] = -1.0 / double((2 * k) * (2 * k + 1));
    return f;
  }();
  const double z = std::numbers::pi * y;
  const double z2 = z * z;
  double term = z;
  double sum = z;
  for (const double factor : k_factors) {
    term *= z2 * factor;
    sum += term;
  }
  return sum;
}

ResamplerFilter::ResamplerFilter(int input_rate_hz, int output_rate_hz, const ResamplerDesign& design)
    : input_rate_hz_(input_rate_hz) {
  assert(input_rate_hz > 0 && output_rate_hz > 0);
  const int64_t g = std::gcd(int64_t(input_rate_hz), int64_t(output_rate_hz));
  phases_ = output_rate_hz / g;
  step_ = input_rate_hz / g;
  interpolated_ = phases_ > k_max_phases;

  // The bands, in Hz.
  const double in_hz = input_rate_hz;
  const double out_hz = output_rate_hz;
  const double low_nyquist = std::min(in_hz, out_hz) / 2.0;
  pass_hz_ = std::min(design.audible_hz, design.pass_fraction * low_nyquist);
  stop_hz_ = low_nyquist;
  if (design.ultrasonic_transition && pass_hz_ >= design.audible_hz)
    // Whatever the filter lets through between the Nyquist frequencies and out - pass is heard above the
    // pass band after the output's sampling: an image or an alias folds to out - f or stays at f. Past the
    // input's own rate the rows would no longer agree on the gain of a constant.
    stop_hz_ = std::max(low_nyquist, std::min(out_hz - pass_hz_, in_hz));

  // Kaiser's estimates for the window's shape and length; lengths are in input frames.
  const double attenuation = design.stop_band_db;
  const double beta = attenuation > 50 ? 0.1102 * (attenuation - 8.7)
                      : attenuation > 21
                          ? 0.5842 * std::pow(attenuation - 21, 0.4) + 0.07886 * (attenuation - 21)
                          : 0.0;
  const double transition = (stop_hz_ - pass_hz_) / in_hz;
  const double length = (attenuation - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition) + 1.0;
  width_ = std::max(16, int(std::ceil(length / 16.0)) * 16);
  const int half = width_ / 2;
  const double cutoff = (pass_hz_ + stop_hz_) / 2.0 / in_hz;  // cycles per input frame
  const double i0_beta = bessel_i0(beta);

  const double row_fraction = interpolated_ ? 1.0 / k_interpolated_rows : 1.0 / double(phases_);
  // The window's power series, term by term for a whole row at once; as many terms as the largest argument
  // needs, which the smaller ones need no more than.
  const double q_most = beta * beta / 4.0;
  std::vector<double> inverse_squares;
  for (double term = 1.0, sum = 1.0; term > sum * 1e-17 && inverse_squares.size() < 200;) {
    const double k = double(inverse_squares.size() + 1);
    inverse_squares.push_back(1.0 / (k * k));
    term *= q_most * inverse_squares.back();
    sum += term;
  }
  // Row k of the table holds phase k * step mod phases, the order outputs visit them (unless interpolated):
  // phase p's place is p times the inverse of the step.
  const int64_t step_part = step_ % phases_;
  if (!interpolated_)
    for (int64_t k = 0; k < phases_; ++k)
      if (k * step_part % phases_ == 1 % phases_) visit_inverse_ = k;
  const auto place = [&](int64_t p) { return interpolated_ ? p : p * visit_inverse_ % phases_; };

  const auto width = static_cast<std::size_t>(width_);
  std::vector<double> row(width), mirror(width), q(width), window(width), errors(width);
  // Row p's taps, normalised to sum to 1.
  // The sine of the sinc by angle addition: the part of its argument from the row's fraction of a frame, the
  // same for every tap of the row, and the part from the tap's whole frames, the same for every row.
  std::vector<double> tap_sin(width), tap_cos(width);
  for (int j = 0; j < width_; ++j) {
    const double b = 2.0 * cutoff * double(half - 1 - j);
    tap_sin[std::size_t(j)] = sin_pi(b);
    tap_cos[std::size_t(j)] = sin_pi(b + 0.5);
  }
  const auto make_row = [&](int64_t p) {
    const double a_row = 2.0 * cutoff * (double(p) * row_fraction);
    const double row_sin = sin_pi(a_row);
    const double row_cos = sin_pi(a_row + 0.5);
    for (int j = 0; j < width_; ++j) {
      // From input frame i - half + 1 + j to the output's time, in input frames.
      const double x = double(p) * row_fraction + double(half - 1 - j);
      const double r = x / half;
      const double a = 2.0 * cutoff * x;
      const double sine = row_sin * tap_cos[std::size_t(j)] + row_cos * tap_sin[std::size_t(j)];
      row[std::size_t(j)] =
          std::abs(r) < 1.0 ? 2.0 * cutoff * (a == 0.0 ? 1.0 : sine / (std::numbers::pi * a)) : 0.0;
      q[std::size_t(j)] = std::abs(r) < 1.0 ? q_most * (1.0 - r * r) : 0.0;
    }
    // Eight taps at a time, held in registers through the series.
    for (std::size_t j0 = 0; j0 < width; j0 += 8) {
      std::array<double, 8> block_q, block_term, block_window;
      for (std::size_t i = 0; i < 8; ++i) {
        block_q[i] = q[j0 + i];
        block_term[i] = 1.0;
        block_window[i] = 1.0;
      }
      for (std::size_t k = 0; k < inverse_squares.size(); ++k) {
        for (std::size_t i = 0; i < 8; ++i) {
          block_term[i] *= block_q[i] * inverse_squares[k];
          block_window[i] += block_term[i];
        }
        // Past the largest term ((k + 2)^2 > q), once every term is under half a unit in the last place of
        // its sum, the rest (smaller still) change no sum: the series can stop with the same values.
        if ((k & 3) == 3 && double((k + 1) * (k + 1)) > q_most) {
          bool settled = true;
          for (std::size_t i = 0; i < 8; ++i) settled = settled && block_term[i] < block_window[i] * 0x1p-54;
          if (settled) break;
        }
      }
      for (std::size_t i = 0; i < 8; ++i) window[j0 + i] = block_window[i];
    }
    double sum = 0.0;
    for (std::size_t j = 0; j < width; ++j) {
      row[j] *= window[j] / i0_beta;
      sum += row[j];
    }
    for (std::size_t j = 0; j < width; ++j) row[j] /= sum;
  };
  // Each half row's magnitude, with a unit of rounding per coefficient, under 2 in the coefficients' scale:
  // then each half's sum stays under 2^15 * 2^16 = 2^31 for any input.
  const auto half_magnitude = [&](const std::vector<double>& taps) {
    double magnitudes[2] = {0.0, 0.0};
    for (std::size_t j = 0; j < width; ++j) magnitudes[2 * j / width] += std::abs(taps[j]);
    return std::max(magnitudes[0], magnitudes[1]);
  };
  const auto shift_for = [&](double most) {
    int shift = 15;
    while (shift > 8 && std::ldexp(most, shift) + width_ >= 65'536.0) --shift;
    return shift;
  };

  // The row a fraction 1 - x past a frame is the one x past it reversed (the filter is even), so only the
  // first half is worked out, each row quantised as it is made, with its mirror. The shift depends on every
  // row; it is almost always the full 15 bits, so the rows are quantised at that, and made again at another
  // shift where it proves too many.
  const int64_t rows = interpolated_ ? int64_t(k_interpolated_rows) + 1 : phases_;
  const int64_t period = interpolated_ ? int64_t(k_interpolated_rows) : phases_;
  rows_.assign(std::size_t(rows) * width, 0);
  const auto make_table = [&](int shift) {
    double most = 0;
    for (int64_t p = 0; 2 * p <= period && p < rows; ++p) {
      make_row(p);
      most = std::max(most, half_magnitude(row));
      quantise_row(row, shift, rows_.data() + std::size_t(place(p)) * width, errors);
      const int64_t m = period - p;
      if (m != p && m < rows) {
        std::reverse_copy(row.begin(), row.end(), mirror.begin());
        quantise_row(mirror, shift, rows_.data() + std::size_t(place(m)) * width, errors);
      }
    }
    return shift_for(most);
  };
  shift_ = 15;
  if (const int needed = make_table(shift_); needed != shift_) {
    shift_ = needed;
    make_table(shift_);
  }
}

StereoResampler::StereoResampler(int output_rate_hz, const ResamplerDesign& design)
    : output_rate_hz_(output_rate_hz),
      design_(design),
      kernel_(resampler_kernels().back()),
      input_rate_hz_(output_rate_hz) {
  if (output_rate_hz <= 0)
    throw ResamplerError("output rate " + std::to_string(output_rate_hz) + " Hz is not positive");
}

StereoResampler::~StereoResampler() = default;

int StereoResampler::half_width() const {
  return filter_ ? filter_->half_width() : 0;
}

void StereoResampler::begin_segment(int input_rate_hz) {
  input_rate_hz_ = input_rate_hz;
  segment_in_ = 0;
  segment_out_ = 0;
  next_frame_ = 0;
  next_phase_ = 0;
  left_.clear();
  right_.clear();
  if (input_rate_hz_ == output_rate_hz_) {
    filter_ = nullptr;
    return;
  }
  const auto known = std::find_if(filters_.begin(), filters_.end(),
                                  [&](const auto& f) { return f->input_rate_hz() == input_rate_hz_; });
  if (known != filters_.end()) {
    filter_ = known->get();
  } else {
    constexpr std::size_t k_kept_filters = 3;
    if (filters_.size() == k_kept_filters) filters_.erase(filters_.begin());
    filters_.push_back(std::make_shared<const ResamplerFilter>(input_rate_hz_, output_rate_hz_, design_));
    filter_ = filters_.back().get();
  }
  // The input before the segment's first frame is silence.
  held_first_ = -(filter_->half_width() - 1);
  left_.assign(std::size_t(filter_->half_width() - 1), 0);
  right_.assign(std::size_t(filter_->half_width() - 1), 0);
}

void StereoResampler::produce(std::vector<int16_t>& out, int64_t limit) {
  const ResamplerFilter& f = *filter_;
  const int width = f.width();
  const int half = f.half_width();
  const int64_t phases = f.phases();
  const int64_t held_end = held_first_ + int64_t(left_.size());
  // Output n is ready while its last input frame, next_frame + half, is held: m more while
  // next_frame * phases + next_phase + m * step < (held_end - half) * phases.
  const int64_t room = (held_end - half - next_frame_) * phases - next_phase_;
  const int64_t ready = room <= 0 ? 0 : (room + f.step() - 1) / f.step();
  const int64_t count = std::min(ready, limit - segment_out_);
  if (count <= 0) return;
  const std::size_t first = out.size();
  out.resize(first + std::size_t(count) * k_channels);
  const Stepping stepping{.rows = f.rows().data(),
                          .width = width,
                          .shift = f.shift(),
                          .phases = phases,
                          .step_whole = f.step() / phases,
                          .step_part = f.step() % phases,
                          .interpolated = f.interpolated(),
                          .filter = &f};
  scratch_.resize(std::size_t(width));
  // Output frames from here on index the held input from the first frame of their window.
  int64_t frame = next_frame_ - half + 1 - held_first_;
  frame_maker(kernel_, width, f.interpolated())(stepping, left_.data(), right_.data(), scratch_.data(), frame,
                                                next_phase_, out.data() + first, count);
  next_frame_ = frame + half - 1 + held_first_;
  segment_out_ += count;
  frames_out_ += count;
  // Keep the input from the next output's window on.
  const int64_t next_first = std::min(next_frame_ - half + 1, held_end);
  if (next_first > held_first_) {
    const auto drop = std::ptrdiff_t(next_first - held_first_);
    left_.erase(left_.begin(), left_.begin() + drop);
    right_.erase(right_.begin(), right_.begin() + drop);
    held_first_ = next_first;
  }
}

void StereoResampler::end_segment(std::vector<int16_t>& out) {
  closed_seconds_ += double(segment_in_) / double(input_rate_hz_);
  const int64_t target = std::llround(closed_seconds_ * double(output_rate_hz_)) - closed_out_;
  if (filter_) {
    // Silence after the segment's last frame, as far as the last output's window reaches.
    const int64_t last_frame = std::max<int64_t>(target, 1) * filter_->step() / filter_->phases();
    const int64_t held_end = held_first_ + int64_t(left_.size());
    const int64_t zeros = std::max<int64_t>(0, last_frame + filter_->half_width() + 1 - held_end);
    left_.insert(left_.end(), std::size_t(zeros), 0);
    right_.insert(right_.end(), std::size_t(zeros), 0);
    produce(out, target);
  }
  // Cut or pad (repeating the last frame) to the length of the input's duration.
  if (segment_out_ > target) {
    const int64_t cut = std::min<int64_t>(segment_out_ - target, int64_t(out.size() / k_channels));
    out.resize(out.size() - std::size_t(cut) * k_channels);
    segment_out_ -= cut;
    frames_out_ -= cut;
  }
  while (segment_out_ < target) {
    const int16_t left = out.size() >= k_channels ? out[out.size() - 2] : 0;
    const int16_t right = out.size() >= k_channels ? out[out.size() - 1] : 0;
    out.push_back(left);
    out.push_back(right);
    ++segment_out_;
    ++frames_out_;
  }
  closed_out_ += segment_out_;
  segment_in_ = 0;
  segment_out_ = 0;
}

void StereoResampler::push(std::span<const int16_t> stereo, int input_rate_hz, std::vector<int16_t>& out) {
  assert(stereo.size() % k_channels == 0 && "whole frames only");
  if (input_rate_hz <= 0)
    throw ResamplerError("input rate " + std::to_string(input_rate_hz) + " Hz is not positive");
  if (!started_ || input_rate_hz != input_rate_hz_) {
    if (started_) end_segment(out);
    begin_segment(input_rate_hz);
    started_ = true;
  }
  const std::size_t frames = stereo.size() / k_channels;
  if (frames == 0) return;
  if (!filter_) {
    out.insert(out.end(), stereo.begin(), stereo.end());
    segment_out_ += int64_t(frames);
    frames_out_ += int64_t(frames);
  } else {
    const std::size_t held = left_.size();
    left_.resize(held + frames);
    right_.resize(held + frames);
    for (std::size_t i = 0; i < frames; ++i) {
      left_[held + i] = stereo[2 * i];
      right_[held + i] = stereo[2 * i + 1];
    }
    produce(out, INT64_MAX);
  }
  segment_in_ += int64_t(frames);
  frames_in_ += int64_t(frames);
}

void StereoResampler::finish(std::vector<int16_t>& out) {
  if (!started_) return;
  end_segment(out);
  begin_segment(input_rate_hz_);
}

}  // namespace zorvante
