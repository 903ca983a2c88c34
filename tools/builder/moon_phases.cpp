// The sixteen-grey sequence: the moon going through its phases, the light circling from behind it on
// the right to behind it on the left. Sixteen levels with an ordered dither keep the shading smooth.
#include <algorithm>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr int k_width = 320, k_height = 200;
constexpr int k_centre_x = 160, k_centre_y = 100, k_radius = 86;

// The disc is 2 * k_radius columns across and, in view units, as tall: 143 rows on screen.
// Surface brightness (albedo) over the disc's bounding square in view units, 16.16: dark seas and bright
// highlands from broad noise, fine grain, and craters as shallow bowls with bright rims, most of them small.
std::vector<int32_t> albedo_map() {
  constexpr int k_side = 2 * k_radius;
  std::vector<int32_t> map(static_cast<std::size_t>(k_side * k_side));
  for (int y = 0; y < k_side; ++y) {
    for (int x = 0; x < k_side; ++x) {
      const int dx = x - k_radius, dy = y - k_radius;
      const int32_t seas = fbm2((dx + 200) * 1310, (dy + 200) * 1310, 4, 0, 8);
      int32_t a = k_one * 3 / 4 - (smoothstep(k_one * 45 / 100, k_one * 62 / 100, seas) * 3 / 10);
      a += (fbm2(dx * 13107, dy * 13107, 2, 0, 9) - k_one / 2) / 6;
      map[static_cast<std::size_t>(y * k_side + x)] = a;
    }
  }
  for (int i = 0; i < 70; ++i) {
    const uint32_t h = hash(i, 0, 0, 404);
    const int64_t u = h & 0xFF;
    const int r = 2 + static_cast<int>(u * u * u * 13 / (255 * 255 * 255));
    const uint32_t angle = h >> 16;
    const int dist = static_cast<int>(((h >> 8) & 0xFF) * (k_radius - 4) / 256);
    const int cx = k_radius + (fmul(cosine(angle), dist << 16) >> 16);
    const int cy = k_radius + (fmul(sine(angle), dist << 16) >> 16);
    const int reach = r + r / 2 + 1;
    for (int y = std::max(0, cy - reach); y < std::min(k_side, cy + reach + 1); ++y) {
      for (int x = std::max(0, cx - reach); x < std::min(k_side, cx + reach + 1); ++x) {
        const int32_t t = fdiv(length2((x - cx) << 16, (y - cy) << 16), r << 16);  // 1 at the rim
        int32_t& a = map[static_cast<std::size_t>(y * k_side + x)];
        if (t < k_one) a -= fmul(k_one - fmul(t, t), k_one / 9);  // the bowl
        const int32_t off_rim = std::abs(t - k_one);
        if (off_rim < k_one / 3) a += fmul(k_one - off_rim * 3, k_one / 8);  // the rim
      }
    }
  }
  return map;
}

}  // namespace

std::vector<Picture> make_moon_phases() {
  const auto albedo = albedo_map();
  std::vector<Picture> frames;
  for (int f = 0; f < 7; ++f) {
    Picture frame(k_width, k_height);
    for (int i = 0; i < 256; ++i) frame.colours[static_cast<std::size_t>(i)] = grey(i < 16 ? 16 * i : 0);
    // The sun's direction turns from 150 degrees behind the right limb to 150 degrees behind the left.
    const uint32_t angle = static_cast<uint32_t>(16384 + 27307 - f * 27307 / 3);  // 1/65536 turns
    const int32_t lx = cosine(angle), lz = sine(angle);
    for (int y = 0; y < k_height; ++y) {
      for (int x = 0; x < k_width; ++x) {
        // Position in view units, so the disc is round on the 4:3 screen.
        const int32_t dx = (x - k_centre_x) * k_one, dy = view_y((y - k_centre_y) * k_one);
        const int64_t r2 = int64_t{dx} * dx + int64_t{dy} * dy;
        int32_t level = 0;  // in 1/16 of a grey step
        if (r2 < int64_t{k_radius * k_one} * (k_radius * k_one)) {
          const int32_t nx = dx / k_radius, ny = dy / k_radius;
          const int ax = (dx >> 16) + k_radius,
                    ay = clamp((dy + k_one / 2) >> 16, -k_radius, k_radius - 1) + k_radius;
          const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(
              std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
          // Light from slightly above; earthshine keeps the dark side faintly visible.
          const int32_t lit = fmul(nx, lx) + fmul(nz, lz) - fmul(ny, 6000);
          const int32_t light = smoothstep(-k_one / 20, k_one / 3, lit) + k_one / 30;
          level = fmul(fmul(light, clamp(albedo[static_cast<std::size_t>(ay * 2 * k_radius + ax)], k_one / 8,
                                         k_one)),
                       15 << 16) >>
                  12;
        } else {
          const uint32_t h = hash(x, y, 0, 77);
          if ((h & 0x3FF) < 3) level = static_cast<int32_t>(((h >> 12) & 7) + 3) << 4;  // stars
        }
        frame.at(x, y) = static_cast<uint8_t>(clamp((level + bayer4(x, y)) >> 4, 0, 15));
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<uint8_t> pack_nibbles(const Picture& frame) {
  std::vector<uint8_t> out(frame.pixels.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>((frame.pixels[2 * i] & 15) | (frame.pixels[2 * i + 1] & 15) << 4);
  }
  return out;
}

}  // namespace zorvante::art
