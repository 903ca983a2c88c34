#pragma once
// Integer arithmetic for the procedural art: every value that reaches the data file is computed with
// integers, so the bytes are the same on every host and compiler.
#include <array>
#include <cstdint>

namespace zorvante::art {

// Fixed point with 16 fraction bits: 65536 is 1.0.
inline constexpr int32_t k_one = 65536;

// Angles count 65536 steps per turn.
inline constexpr uint32_t k_turn = 65536;

namespace detail {
// sin(x) for x in [0, pi/2] given in units of 2^-30, by its Taylor series in 64-bit integers.
constexpr int64_t taylor_sine_q30(int64_t x) {
  constexpr int64_t k_q = int64_t{1} << 30;
  int64_t term = x;
  int64_t sum = x;
  const int64_t x2 = (x * x) >> 30;
  for (int n = 1; n <= 8; ++n) {
    term = -((term * x2) >> 30) / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum < k_q ? sum : k_q;
}

constexpr std::array<int32_t, 1025> make_quarter_sine() {
  // pi/2 in units of 2^-30 is 1686629713.
  std::array<int32_t, 1025> table{};
  for (int64_t i = 0; i <= 1024; ++i) {
    const int64_t x = (1686629713LL * i + 512) / 1024;
    table[static_cast<std::size_t>(i)] = static_cast<int32_t>((taylor_sine_q30(x) + (1 << 13)) >> 14);
  }
  return table;
}
}  // namespace detail

// Quarter period of the sine in 1024 steps, values in 16 fraction bits (entry 1024 is 65536).
inline constexpr std::array<int32_t, 1025> k_quarter_sine = detail::make_quarter_sine();

// Sine of an angle in 1/65536 turns, 16 fraction bits, from the table with linear interpolation.
constexpr int32_t sine(uint32_t angle) {
  const uint32_t a = angle & 0xFFFFu;
  const uint32_t quadrant = a >> 14;
  uint32_t within = a & 0x3FFFu;  // 16384 steps per quadrant, 16 per table step
  if (quadrant & 1u) within = 0x4000u - within;
  const uint32_t index = within >> 4;
  const int32_t frac = static_cast<int32_t>(within & 15u);
  const int32_t lo = k_quarter_sine[index];
  const int32_t hi = k_quarter_sine[index < 1024 ? index + 1 : 1024];
  const int32_t value = lo + ((hi - lo) * frac) / 16;
  return quadrant >= 2 ? -value : value;
}
constexpr int32_t cosine(uint32_t angle) {
  return sine(angle + 16384u);
}

// Multiply two 16.16 values.
constexpr int32_t fmul(int32_t a, int32_t b) {
  return static_cast<int32_t>((int64_t{a} * b) >> 16);
}
constexpr int32_t fdiv(int32_t a, int32_t b) {
  return static_cast<int32_t>((int64_t{a} << 16) / b);
}

constexpr int32_t clamp(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Floor of the square root.
constexpr uint64_t isqrt(uint64_t v) {
  uint64_t result = 0;
  uint64_t bit = uint64_t{1} << 62;
  while (bit > v) bit >>= 2;
  while (bit != 0) {
    if (v >= result + bit) {
      v -= result + bit;
      result = (result >> 1) + bit;
    } else {
      result >>= 1;
    }
    bit >>= 2;
  }
  return result;
}

// Length of a 16.16 vector, in 16.16.
constexpr int32_t length2(int32_t x, int32_t y) {
  return static_cast<int32_t>(isqrt(static_cast<uint64_t>(int64_t{x} * x + int64_t{y} * y)));
}

// 3t^2 - 2t^3 for t in [0, 1] (16.16).
constexpr int32_t smooth(int32_t t) {
  t = clamp(t, 0, k_one);
  return fmul(fmul(t, t), 3 * k_one - 2 * t);
}
// 0 below edge0, 1 above edge1, smooth between.
constexpr int32_t smoothstep(int32_t edge0, int32_t edge1, int32_t x) {
  if (edge1 == edge0) return x < edge0 ? 0 : k_one;
  return smooth(fdiv(x - edge0, edge1 - edge0));
}
// a + (b - a) * t, t in 16.16.
constexpr int32_t lerp(int32_t a, int32_t b, int32_t t) {
  return a + fmul(b - a, t);
}

// A well-mixed 32-bit hash of lattice coordinates.
constexpr uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h = (h << 17) | (h >> 15);
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}
// Hash as a 16.16 value in [0, 1).
constexpr int32_t hash_unit(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  return static_cast<int32_t>(hash(x, y, z, seed) >> 16);
}

// Value noise in [0, 1) at a 16.16 point; lattice cells are one unit. A period above 0 makes the noise
// repeat every `period` cells in each direction (for textures that tile).
int32_t noise2(int32_t x, int32_t y, int32_t period, uint32_t seed);
int32_t noise3(int32_t x, int32_t y, int32_t z, uint32_t seed);

// Sums of octaves of noise2 and noise3, each octave at twice the frequency and half the amplitude,
// normalised to [0, 1). The period (in cells of the first octave) doubles with the frequency.
int32_t fbm2(int32_t x, int32_t y, int octaves, int32_t period, uint32_t seed);
int32_t fbm3(int32_t x, int32_t y, int32_t z, int octaves, uint32_t seed);

// The show's 320x200 pixels fill a 4:3 screen, so each is 5 units wide and 6 tall. Scenes lay out their
// shapes in view units, one per pixel column and 6/5 per pixel row, so a circle in view units is round on
// screen: a disc 172 columns across spans 143 rows.
// A vertical distance in pixel rows (16.16) in view units (16.16).
constexpr int32_t view_y(int32_t rows) {
  return static_cast<int32_t>(int64_t{rows} * 6 / 5);
}
// A distance in view units (16.16) back in pixel rows (16.16).
constexpr int32_t rows_of_view(int32_t view) {
  return static_cast<int32_t>(int64_t{view} * 5 / 6);
}
// Distance in view units (16.16) from the pixel (x, y) to the point (cx, cy), all in whole pixels.
constexpr int32_t view_distance(int x, int y, int cx, int cy) {
  return length2((x - cx) * k_one, view_y((y - cy) * k_one));
}

// Threshold of the 4x4 ordered-dither matrix at a pixel, in [0, 16).
constexpr int32_t bayer4(int x, int y) {
  constexpr std::array<int32_t, 16> k_matrix{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  return k_matrix[static_cast<std::size_t>((y & 3) * 4 + (x & 3))];
}

}  // namespace zorvante::art
