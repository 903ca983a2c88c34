// The eight-picture animation: a planet turning slowly under a small moon that drifts across it. The
// surface is 3-D noise sampled on the turned sphere, so no angle is ever taken back from a point.
#include <algorithm>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr int k_width = 320, k_height = 200;
constexpr int k_cx = 150, k_cy = 104, k_radius = 84;
// Light from the upper left, slightly in front.
constexpr int32_t k_lx = -42000, k_ly = -26000, k_lz = 43000;

Rgb space(int x, int y) {
  const int32_t vy = view_y(y * k_one);  // noise in view units, so its clouds are not stretched
  const int32_t nebula = fbm2(x * 1310, fmul(vy, 1310), 5, 0, 14);
  const int32_t glow = smoothstep(k_one * 45 / 100, k_one * 80 / 100, nebula);
  Rgb c = mix(Rgb{2, 2, 8}, Rgb{46, 18, 64}, glow);
  c = mix(c, Rgb{20, 40, 90},
          smoothstep(k_one / 2, k_one * 85 / 100, fbm2(x * 1310 + 9000, fmul(vy, 1310), 4, 0, 15)) / 2);
  const uint32_t h = hash(x, y, 0, 1234);
  if ((h & 0x1FF) < 2) {
    const int v = 120 + static_cast<int>((h >> 12) & 127);
    c = add(c, Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                   static_cast<uint8_t>(std::min(255, v + 30))});
  }
  return c;
}

Rgb surface(int32_t px, int32_t py, int32_t pz, uint32_t cloud_turn, int32_t nx, int32_t nz) {
  // Continents: noise over the unit sphere at about 3 features per radius.
  const int32_t s = 3 * k_one;
  const int32_t h = fbm3(fmul(px, s) + 5 * k_one, fmul(py, s) + 5 * k_one, fmul(pz, s) + 5 * k_one, 5, 42);
  const int32_t lat = std::abs(py);
  Rgb c;
  if (h < k_one * 52 / 100) {
    c = mix(Rgb{8, 24, 80}, Rgb{24, 80, 150}, smoothstep(k_one * 35 / 100, k_one * 52 / 100, h));
  } else {
    const int32_t up = smoothstep(k_one * 52 / 100, k_one * 72 / 100, h);
    c = mix(Rgb{60, 120, 50}, Rgb{140, 110, 70}, up);
    c = mix(c, Rgb{230, 230, 235}, smoothstep(k_one * 70 / 100, k_one * 78 / 100, h));
    c = mix(c, Rgb{200, 180, 110}, smoothstep(k_one * 20 / 100, k_one * 5 / 100, lat) / 2);  // desert belt
  }
  c = mix(c, Rgb{235, 240, 250}, smoothstep(k_one * 78 / 100, k_one * 88 / 100, lat));  // ice caps
  // Clouds turn a little faster than the ground.
  const int32_t cc = cosine(cloud_turn), cs = sine(cloud_turn);
  const int32_t qx = fmul(nx, cc) + fmul(nz, cs), qz = fmul(nz, cc) - fmul(nx, cs);
  const int32_t cloud = fbm3(fmul(qx, 4 * k_one) + 9 * k_one, fmul(py, 9 * k_one) + 9 * k_one,
                             fmul(qz, 4 * k_one) + 9 * k_one, 4, 77);
  return mix(c, Rgb{245, 245, 250}, smoothstep(k_one * 55 / 100, k_one * 72 / 100, cloud));
}

Canvas render(int frame, const Canvas& backdrop) {
  Canvas canvas(k_width, k_height);
  const uint32_t turn = static_cast<uint32_t>(frame) * 1400u;        // 7.7 degrees per frame
  const uint32_t cloud_turn = static_cast<uint32_t>(frame) * 1900u;  // a little faster
  const int32_t tc = cosine(turn), ts = sine(turn);
  // The moon moves from upper right toward the planet's limb.
  const int moon_x = 282 - frame * 5, moon_y = 40 + frame * 2, moon_r = 15;
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      // Planet and moon are laid out in view units, so both are round on the 4:3 screen.
      const int32_t dx = (x - k_cx) * k_one, dy = view_y((y - k_cy) * k_one);
      const int32_t d = length2(dx, dy);
      Rgb c = backdrop.at(x, y);
      if (d < k_radius << 16) {
        const int32_t nx = dx / k_radius, ny = dy / k_radius;
        const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(
            std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
        const int32_t px = fmul(nx, tc) + fmul(nz, ts), pz = fmul(nz, tc) - fmul(nx, ts);
        const Rgb ground = surface(px, ny, pz, cloud_turn, nx, nz);
        const int32_t lit = fmul(nx, k_lx) + fmul(ny, k_ly) + fmul(nz, k_lz);
        const int32_t light = smoothstep(-k_one / 6, k_one * 6 / 10, lit) + k_one / 25;
        c = scale(ground, light);
        // Atmosphere at the limb on the lit side.
        const int32_t rim = smoothstep(k_one * 7 / 10, k_one, k_one - nz);
        c = mix(c, Rgb{110, 170, 255}, fmul(rim, smoothstep(-k_one / 5, k_one / 2, lit)) * 3 / 4);
      } else if (d < (k_radius + 10) << 16) {
        const int32_t haze = smoothstep((k_radius + 10) << 16, k_radius << 16, d);
        const int32_t side = smoothstep(k_one, -k_one, (dx + dy) / k_radius);
        c = mix(c, Rgb{90, 150, 255}, fmul(fmul(haze, haze), side) * 2 / 3);
      }
      // The moon passes in front of the planet and the space behind it.
      const int32_t mdx = (x - moon_x) * k_one, mdy = view_y((y - moon_y) * k_one);
      if (length2(mdx, mdy) < moon_r * k_one) {
        const int32_t nx = mdx / moon_r, ny = mdy / moon_r;
        const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(
            std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
        const int32_t lit = fmul(nx, k_lx) + fmul(ny, k_ly) + fmul(nz, k_lz);
        const int32_t rock = fbm2(fmul(mdx + 40 * k_one, 13107), fmul(mdy + 40 * k_one, 13107), 3, 0, 66);
        const Rgb base = mix(Rgb{90, 86, 80}, Rgb{190, 184, 172}, rock);
        c = scale(base, smoothstep(-k_one / 10, k_one * 7 / 10, lit) + k_one / 30);
      }
      canvas.at(x, y) = c;
    }
  }
  return canvas;
}

}  // namespace

Picture make_planet_frame(int frame) {
  Canvas backdrop(k_width, k_height);
  for (int y = 0; y < k_height; ++y)
    for (int x = 0; x < k_width; ++x) backdrop.at(x, y) = space(x, y);
  return quantise(render(frame, backdrop), entry_range(0, 255), ColourMap{});
}

}  // namespace zorvante::art
