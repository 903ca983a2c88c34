// The emblem at the centre of the worms: a lit ring around a lit sphere. The show divides each index by
// two and looks it up in a blue ramp, so the index is the brightness and the colour map says the same.
#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

Picture make_worm_emblem() {
  constexpr int k_width = 44, k_height = 40;
  Picture picture(k_width, k_height);
  for (int i = 0; i < 256; ++i) {
    picture.colours[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i / 2), static_cast<uint8_t>(i / 2),
                                                    static_cast<uint8_t>(i)};
  }
  // Light from the upper left, in front: (-0.5, -0.6, 0.62) normalised.
  constexpr int32_t k_lx = -30000, k_ly = -36000, k_lz = 45000;
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      // In view units, so ring and sphere are round on the 4:3 screen.
      const int32_t px = ((x - 22) << 16) + k_one / 2, py = view_y(((y - 20) << 16) + k_one / 2);
      const int32_t r = length2(px, py);
      int32_t value = 0;
      // A torus cross-section between radii 13 and 19.
      const int32_t tube = r - 16 * k_one;
      if (tube > -3 * k_one && tube < 3 * k_one && r > 0) {
        const int32_t s = fdiv(tube, 3 * k_one);  // -1..1 across the tube
        const int32_t nz = static_cast<int32_t>(
            isqrt(static_cast<uint64_t>(std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{s} * s))));
        const int32_t nx = fmul(s, fdiv(px, r)), ny = fmul(s, fdiv(py, r));
        const int32_t lit = fmul(nx, k_lx) + fmul(ny, k_ly) + fmul(nz, k_lz);
        value = 60 + (clamp(lit, 0, k_one) * 195 >> 16);
      }
      // The sphere in the middle, radius 9.
      if (r < 9 * k_one) {
        const int32_t nx = px / 9, ny = py / 9;
        const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(
            std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
        const int32_t lit = fmul(nx, k_lx) + fmul(ny, k_ly) + fmul(nz, k_lz);
        const int32_t spec = fmul(fmul(clamp(lit, 0, k_one), clamp(lit, 0, k_one)), clamp(lit, 0, k_one));
        value = clamp(40 + (clamp(lit, 0, k_one) * 150 >> 16) + (fmul(spec, spec) * 70 >> 16), 0, 255);
      }
      // A faint glow between the two so the emblem reads as one piece at half brightness.
      if (value == 0 && r < 13 * k_one) value = 24 + (smoothstep(9 * k_one, 13 * k_one, r) * 20 >> 16);
      picture.at(x, y) = static_cast<uint8_t>(value);
    }
  }
  return picture;
}

}  // namespace zorvante::art
