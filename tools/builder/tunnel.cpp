// The tunnel's texture and its rings. The texture column runs around a ring and the row along the
// tunnel, so the texture is a wall of panels that tiles both ways. The show darkens far rings by
// subtracting from the index, so the colour map is a brightness ramp and the texels keep to its middle.
#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {
constexpr int k_lowest = 95, k_highest = 175;
}

Picture make_tunnel_texture() {
  Picture picture(256, 256);
  for (int i = 0; i < 256; ++i) {
    // Black to a light blue-grey (200, 215, 235), rising in every component.
    picture.colours[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(i * 200 / 255),
                                                    static_cast<uint8_t>(i * 215 / 255),
                                                    static_cast<uint8_t>(i * 235 / 255)};
  }
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Panels of 32 x 32 texels, every other row of panels offset by half a panel like brickwork.
      const int row = y / 32;
      const int px = (x + (row & 1) * 16) & 31, py = y & 31;
      const int panel = ((x + (row & 1) * 16) & 255) / 32 + row * 8;
      int32_t v = 38 + static_cast<int32_t>(hash(panel, 0, 0, 12) % 12);  // each panel its own shade
      v += (fbm2(x * 4096, y * 4096, 4, 16, 21) - k_one / 2) * 30 >> 16;  // grime, tiling every 256
      // Bevel: lit top and left edges, shadowed bottom and right edges, dark seams.
      if (px < 2 || py < 2)
        v = 6;
      else if (px < 4 || py < 4)
        v += 22;
      else if (px > 29 || py > 29)
        v -= 18;
      // Two rivets in each panel.
      for (const int rx : {8, 24}) {
        const int dx = px - rx, dy = py - 16;
        const int d2 = dx * dx + dy * dy;
        if (d2 <= 4)
          v = 70 - d2 * 3 + (dx < 0 && dy < 0 ? 8 : 0);
        else if (d2 <= 9 && dx + dy > 0)
          v -= 14;  // rivet shadow
      }
      picture.at(x, y) = static_cast<uint8_t>(k_lowest + clamp(v, 0, k_highest - k_lowest));
    }
  }
  return picture;
}

std::vector<uint8_t> make_ring_points() {
  // Ring k: a circle on the 4:3 screen around (100, 70). A cell of the tunnel's buffer is two pixels wide
  // and two rows tall, so in cells its radii are 8k/9 across by 20k/27 (five sixths of that) down: ring 90
  // spans x 20..180 and y 3..137. Points above row 0 are stored modulo 256, where the show's range test
  // drops them as it drops the rows below the screen.
  std::vector<uint8_t> out;
  out.reserve(127 * 256 * 2);
  for (int k = 0; k < 127; ++k) {
    for (int j = 0; j < 256; ++j) {
      const uint32_t angle = static_cast<uint32_t>(j) << 8;
      const int64_t cx = int64_t{cosine(angle)} * 80 * k * 6, sy = int64_t{sine(angle)} * 80 * k * 5;
      const auto round_div = [](int64_t v, int64_t d) {
        return v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d);
      };
      const int64_t x = 100 + round_div(cx, int64_t{540} * k_one);
      const int64_t y = 70 + round_div(sy, int64_t{540} * k_one);
      out.push_back(static_cast<uint8_t>(x & 0xFF));  // below 0 wraps modulo 256
      out.push_back(static_cast<uint8_t>(y & 0xFF));
    }
  }
  return out;
}

}  // namespace zorvante::art
