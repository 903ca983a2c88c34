// The sky over the ridge: the block of lookup data and the cloud texture it maps.
#include <algorithm>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr std::size_t k_block_size = 32'863;
constexpr std::size_t k_map_at = 322, k_ridge_at = 32'001, k_bolt_at = 32'321;
constexpr int k_bolt_points = 271;

// The ridge's reference row per column: a mountain line between rows 106 and 170. The sky is drawn in cells
// two columns wide, so both columns of a cell take the same row: the clouds then end on the ridge line in
// each of them, with no notch of the ground's colour between the two.
std::vector<int> ridge_rows() {
  std::vector<int> rows(320);
  int lo = 1 << 30, hi = -(1 << 30);
  std::vector<int32_t> h(320);
  for (int x = 0; x < 320; ++x) {
    const int32_t n = fbm2((x & ~1) * 1170, 3 * k_one, 6, 0, 55);  // 56 pixels per noise cell
    h[static_cast<std::size_t>(x)] = n;
    lo = std::min(lo, n);
    hi = std::max(hi, n);
  }
  for (int x = 0; x < 320; ++x) {
    // Stretch the noise to fill the whole band: the highest peak at 106, the lowest valley at 170.
    const int64_t t = int64_t{h[static_cast<std::size_t>(x)] - lo} * 64 / std::max(1, hi - lo);
    rows[static_cast<std::size_t>(x)] = 170 - static_cast<int>(t);
  }
  return rows;
}

void put16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> make_sky_block() {
  std::vector<uint8_t> block(k_block_size, 0);
  const auto ridge = ridge_rows();
  // The ceiling: screen row y of a cell sees depth 818 / (164 - y) texels (5 at the top, about 60 near
  // the ridge) in the texel column, and the lateral position (x - 160) * depth / 47 around 200 in the
  // texel row, so the row byte grows left to right and spreads toward the horizon.
  for (int r = 0; r < 90; ++r) {
    for (int c = 0; c < 160; ++c) {
      const int y = 2 * r + 1, x = 2 * c + 1;
      // The sky reaches down to the top row of the ridge line under the cell's two columns (the ridge
      // overdraws that row): no row of the ground's colour is left between the clouds and the ridge.
      const int edge =
          std::min(ridge[static_cast<std::size_t>(2 * c)], ridge[static_cast<std::size_t>(2 * c + 1)]) - 5;
      if (y > edge) continue;
      const int32_t depth = (818 << 8) / std::max(1, 164 - y);  // 8 fraction bits
      const int32_t column = std::min(depth >> 8, 62);
      const int32_t lateral = 200 + ((x - 160) * std::min(depth, 62 << 8)) / (47 << 8);
      uint16_t cell = static_cast<uint16_t>((lateral & 0xFF) << 8 | (column & 0xFF));
      if (cell == 0) cell = 1;  // 0 would mean "not drawn"
      put16(block, k_map_at + static_cast<std::size_t>(320 * r + 2 * c), cell);
    }
  }
  for (int x = 0; x < 320; ++x)
    block[k_ridge_at + static_cast<std::size_t>(x)] =
        static_cast<uint8_t>(ridge[static_cast<std::size_t>(x)]);
  // The lightning: 271 connected pixels from row 0 to row 145, jagging around column 221. Each step goes
  // down, down and sideways, or sideways; 145 of the 270 steps go down.
  int x = 221, y = 0, downs_left = 145, sides_left = 125, dir = 1;
  put16(block, k_bolt_at, static_cast<uint16_t>(320 * y + x));
  for (int i = 1; i < k_bolt_points; ++i) {
    const uint32_t h = hash(i, 0, 0, 99);
    const int steps_left = k_bolt_points - i;
    if ((h & 7) == 0 || x < 207 || x > 235) dir = x < 221 ? 1 : -1;  // turn, and stay near 221
    const bool down = downs_left > 0 && (sides_left == 0 || (h >> 8) % static_cast<uint32_t>(steps_left) <
                                                                static_cast<uint32_t>(downs_left));
    if (down) {
      ++y;
      --downs_left;
      if ((h >> 20) % 3 == 0) x += dir;
    } else {
      x += dir;
      --sides_left;
    }
    put16(block, k_bolt_at + static_cast<std::size_t>(2 * i), static_cast<uint16_t>(320 * y + x));
  }
  return block;
}

Picture make_sky_texture() {
  ColourMap colours{};
  // Entry 0 is the ground: the show clears the screen to it and draws no cell below the ridge. A dark
  // green-grey, far from the sky's blues and the clouds' whites, so the landscape reads as land under sky.
  colours[0] = {18, 28, 24};
  // The ridge line: 53 on top, then 49, then 48, a rim lit from the sky that darkens into the ground.
  // Warm greys, brighter than the ground and darker than any sky colour, so the line stands out from both.
  colours[48] = {34, 38, 30};
  colours[49] = {48, 48, 36};
  colours[50] = {56, 54, 40};
  colours[51] = {64, 60, 44};
  colours[52] = {72, 66, 48};
  colours[53] = {80, 72, 52};
  // The caption's ramp: light blue-greys rising to near white.
  for (int k = 0; k < 16; ++k) {
    const int t = clamp(k - 2, 0, 12);
    colours[static_cast<std::size_t>(240 + k)] = {static_cast<uint8_t>(170 + t * 6),
                                                  static_cast<uint8_t>(186 + t * 5),
                                                  static_cast<uint8_t>(204 + t * 4)};
  }
  Canvas canvas(256, 256);
  const Rgb k_deep{24, 60, 150}, k_blue{70, 120, 200}, k_cloud{236, 240, 248}, k_shadow{130, 140, 170};
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Four cells across the tile, so the noise repeats every 256 texels.
      const int32_t n = fbm2(x * 1024, y * 1024, 6, 4, 17);
      const int32_t lower = fbm2(x * 1024 + 2000, y * 1024 + 3000, 6, 4, 17);  // offset sample: shading
      const int32_t density = smoothstep(k_one * 46 / 100, k_one * 70 / 100, n);
      const int32_t shade = clamp((n - lower) * 6 + k_one / 2, 0, k_one);
      const Rgb sky = mix(k_deep, k_blue, fbm2(x * 512, y * 512, 3, 2, 23));
      const Rgb cloud = mix(k_shadow, k_cloud, shade);
      canvas.at(x, y) = mix(sky, cloud, density);
    }
  }
  std::vector<uint8_t> free;
  for (int i = 0; i < 256; ++i)
    if (i > 0 && (i < 48 || i > 53) && i < 240) free.push_back(static_cast<uint8_t>(i));
  return quantise(canvas, free, colours);
}

}  // namespace zorvante::art
