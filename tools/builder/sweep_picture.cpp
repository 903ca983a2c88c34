// The palette-sweep picture. Its pixels are not colours but positions in the bands of its colour map:
// the lower half (0 to 126) for the sky and the upper half (128 to 254) for the ridge. Indices fall with
// the distance from the sun, so as the show slides each half of the palette down by one entry per frame,
// the light band of each half travels outward from the sun as an expanding ring.
#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr int k_width = 320, k_height = 200;
constexpr int k_lake_row = 150;
constexpr int k_sun_x = 200, k_sun_y = 122;

ColourMap sweep_colours() {
  ColourMap map{};
  const auto put = [&](int k, int v) { map[static_cast<std::size_t>(k)] = grey(v); };
  constexpr int k_dark_grey = 48, k_light_grey = 200;
  for (int k = 0; k < 48; ++k) put(k, 0);
  for (int k = 48; k <= 80; ++k) put(k, (k - 48) * 255 / 32);
  for (int k = 81; k <= 127; ++k) put(k, 255 * (127 - k) / 47);
  for (int k = 128; k <= 176; ++k) put(k, k_dark_grey);
  for (int k = 177; k <= 208; ++k) put(k, k_dark_grey + (k - 176) * (k_light_grey - k_dark_grey) / 32);
  for (int k = 209; k <= 254; ++k) put(k, k_light_grey - (k - 208) * (k_light_grey - k_dark_grey) / 46);
  put(255, k_dark_grey);
  return map;
}

int ridge_row(int x) {
  const int32_t h = fbm2(x * 1024, 7 * k_one, 5, 0, 31);  // 64 pixels per cell
  const int32_t peak = fmul(h, h);                        // sharpen the peaks
  return clamp(146 - (peak * 150 >> 16), 84, 146);
}

// Field in 1/256 index steps at a point above the lake line.
int32_t field_above(int x, int y) {
  const int32_t d = view_distance(x, y, k_sun_x, k_sun_y) >> 8;  // in 1/256 view units: rings round on screen
  const int32_t sun_d = d >> 8;
  if (sun_d < 11) return (200 << 8) + d;  // the sun's disc in the light band of the upper half
  if (y >= ridge_row(x)) {
    const int32_t texture = fbm2(x * 3277, y * 3277, 4, 0, 77) - k_one / 2;  // 20-pixel cells
    const int32_t rim = y - ridge_row(x) < 3 ? -(6 << 8) : 0;
    const int32_t f = (254 << 8) - d * 126 / 200 + (texture * 28 >> 8) + rim;
    return clamp(f, 128 << 8, 254 << 8);
  }
  const int32_t streak = noise2(x * 1638, y * 10923, 0, 5) - k_one / 2;  // long thin cloud streaks
  const int32_t f = (126 << 8) - d * 126 / 220 + (streak * 16 >> 8);
  return clamp(f, 0, 126 << 8);
}

}  // namespace

Picture make_sweep_picture() {
  Picture picture(k_width, k_height);
  picture.colours = sweep_colours();
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      int32_t f;
      if (y < k_lake_row) {
        f = field_above(x, y);
      } else {
        // Mirror in the lake, broken by ripples that grow toward the viewer.
        const int depth = y - k_lake_row;
        const int32_t ripple = noise2(x * 8192, depth * depth * 2048, 0, 9) - k_one / 2;
        const int rx = clamp(x + (ripple * (2 + depth / 6) >> 16), 0, k_width - 1);
        const int ry = clamp(2 * k_lake_row - 1 - y, 0, k_lake_row - 1);
        f = field_above(rx, ry);
        const bool upper = f >= (128 << 8);
        f = clamp(f - (5 << 8), upper ? 128 << 8 : 0, upper ? 254 << 8 : 126 << 8);
      }
      const bool upper = f >= (128 << 8);
      const int32_t dithered = clamp((f + bayer4(x, y) * 16) >> 8, upper ? 128 : 0, upper ? 254 : 126);
      picture.at(x, y) = static_cast<uint8_t>(dithered);
    }
  }
  return picture;
}

}  // namespace zorvante::art
