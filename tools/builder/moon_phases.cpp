// The sixteen-grey sequence: the moon going through its phases, the light circling from behind it on
// the right to behind it on the left. Sixteen levels with an ordered dither keep the shading smooth.
#include <algorithm>
#include <array>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr int k_width = 320, k_height = 200;
constexpr int k_centre_x = 160, k_centre_y = 100, k_radius = 86;

struct Crater {
  int x, y, r;  // on the disc, in pixels from the centre
};

std::array<Crater, 40> craters() {
  std::array<Crater, 40> list{};
  for (int i = 0; i < 40; ++i) {
    const uint32_t h = hash(i, 0, 0, 404);
    const int r = 3 + static_cast<int>((h & 0xFF) * (h & 0xFF) / 4000);
    const uint32_t angle = h >> 16;
    const int dist = static_cast<int>(((h >> 8) & 0xFF) * (k_radius - 6) / 256);
    list[static_cast<std::size_t>(i)] = {fmul(cosine(angle), dist << 16) >> 16,
                                         fmul(sine(angle), dist << 16) >> 16, r};
  }
  return list;
}

// Surface brightness (albedo) at a point of the disc, 16.16.
int32_t albedo(int dx, int dy, const std::array<Crater, 40>& list) {
  // Dark seas and bright highlands from broad noise, fine grain on top.
  const int32_t seas = fbm2((dx + 200) * 1310, (dy + 200) * 1310, 4, 0, 8);
  int32_t a = k_one * 3 / 4 - (smoothstep(k_one * 45 / 100, k_one * 62 / 100, seas) * 3 / 10);
  a += (fbm2(dx * 13107, dy * 13107, 2, 0, 9) - k_one / 2) / 6;
  for (const Crater& c : list) {
    const int32_t d = length2((dx - c.x) << 16, (dy - c.y) << 16);
    const int32_t rr = c.r << 16;
    if (d < rr) a -= k_one / 7;                                       // floor
    else if (d < rr + rr / 3) a += k_one / 6;                         // bright rim
    else if (d < rr * 3) a += (k_one / 40) * 3 - fdiv(d, rr) / 40;    // faint rays
  }
  return clamp(a, k_one / 8, k_one);
}

}  // namespace

std::vector<Picture> make_moon_phases() {
  const auto list = craters();
  std::vector<Picture> frames;
  for (int f = 0; f < 7; ++f) {
    Picture frame(k_width, k_height);
    for (int i = 0; i < 256; ++i) frame.colours[static_cast<std::size_t>(i)] = grey(i < 16 ? 16 * i : 0);
    // The sun's direction turns from 150 degrees behind the right limb to 150 degrees behind the left.
    const uint32_t angle = static_cast<uint32_t>(16384 + 27307 - f * 27307 / 3);  // 1/65536 turns
    const int32_t lx = cosine(angle), lz = sine(angle);
    for (int y = 0; y < k_height; ++y) {
      for (int x = 0; x < k_width; ++x) {
        const int dx = x - k_centre_x, dy = y - k_centre_y;
        const int32_t r2 = dx * dx + dy * dy;
        int32_t level = 0;  // in 1/16 of a grey step
        if (r2 < k_radius * k_radius) {
          const int32_t nx = (dx << 16) / k_radius, ny = (dy << 16) / k_radius;
          const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(std::max<int64_t>(
              0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
          // Light from slightly above; earthshine keeps the dark side faintly visible.
          const int32_t lit = fmul(nx, lx) + fmul(nz, lz) - fmul(ny, 6000);
          const int32_t light = smoothstep(-k_one / 20, k_one / 3, lit) + k_one / 30;
          level = fmul(fmul(light, albedo(dx, dy, list)), 15 << 16) >> 12;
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
