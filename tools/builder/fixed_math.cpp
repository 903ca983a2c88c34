/*
 * Value noise for the procedural art: noise2 and noise3 blend hashed values at the corners of a
 * lattice cell, and fbm2 and fbm3 add up octaves of them. Nothing is stored between calls, so the
 * same arguments give the same result. Only the two-dimensional pair can repeat, by wrapping its
 * lattice coordinates.
 */
#include "tools/builder/fixed_math.h"

namespace zorvante::art {
namespace {

// The remainder takes the sign of v, so -1 with period 8 gives -1 and is lifted to 7.
int32_t wrap(int32_t v, int32_t period) {
  if (period <= 0) return v;
  const int32_t m = v % period;
  return m < 0 ? m + period : m;
}

}  // namespace

int32_t noise2(int32_t x, int32_t y, int32_t period, uint32_t seed) {
  // The shift rounds down and the mask agrees with it: x = -16384 (-0.25) is cell -1 with fraction
  // 49152 (0.75).
  const int32_t ix = x >> 16;
  const int32_t iy = y >> 16;
  const int32_t fx = smooth(x & 0xFFFF);
  const int32_t fy = smooth(y & 0xFFFF);
  // Wrapping after the + 1 closes the seam: with period 4, cell 3 blends toward column 0.
  const int32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period);
  const int32_t y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
  const int32_t top = lerp(hash_unit(x0, y0, 0, seed), hash_unit(x1, y0, 0, seed), fx);
  const int32_t bottom = lerp(hash_unit(x0, y1, 0, seed), hash_unit(x1, y1, 0, seed), fx);
  return lerp(top, bottom, fy);
}

int32_t noise3(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  const int32_t ix = x >> 16, iy = y >> 16, iz = z >> 16;
  const int32_t fx = smooth(x & 0xFFFF), fy = smooth(y & 0xFFFF), fz = smooth(z & 0xFFFF);
  auto plane = [&](int32_t zz) {
    const int32_t top = lerp(hash_unit(ix, iy, zz, seed), hash_unit(ix + 1, iy, zz, seed), fx);
    const int32_t bottom = lerp(hash_unit(ix, iy + 1, zz, seed), hash_unit(ix + 1, iy + 1, zz, seed), fx);
    return lerp(top, bottom, fy);
  };
  return lerp(plane(iz), plane(iz + 1), fz);
}

// Needs at least one octave, or norm stays 0 and the division fails. Three octaves weigh 4096,
// 2048 and 1024, so norm is 7168.
int32_t fbm2(int32_t x, int32_t y, int octaves, int32_t period, uint32_t seed) {
  int64_t sum = 0;
  int64_t norm = 0;
  int32_t amplitude = 1 << 12;
  for (int o = 0; o < octaves; ++o) {
    sum += int64_t{noise2(x, y, period, seed + static_cast<uint32_t>(o) * 101u)} * amplitude;
    norm += amplitude;
    amplitude >>= 1;
    x *= 2;
    y *= 2;
    if (period > 0) period *= 2;
  }
  return static_cast<int32_t>(sum / norm);
}

int32_t fbm3(int32_t x, int32_t y, int32_t z, int octaves, uint32_t seed) {
  int64_t sum = 0;
  int64_t norm = 0;
  int32_t amplitude = 1 << 12;
  for (int o = 0; o < octaves; ++o) {
    sum += int64_t{noise3(x, y, z, seed + static_cast<uint32_t>(o) * 101u)} * amplitude;
    norm += amplitude;
    amplitude >>= 1;
    x *= 2;
    y *= 2;
    z *= 2;
  }
  return static_cast<int32_t>(sum / norm);
}

}  // namespace zorvante::art
