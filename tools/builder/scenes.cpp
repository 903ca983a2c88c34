// The painted pictures: the two captioned views and the backdrop of the turning logo. Each is drawn in
// true colour from gradients, noise and simple shapes, then reduced to its colour map.
#include <algorithm>
#include <array>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

constexpr int k_width = 320, k_height = 200;

struct Stop {
  int y;
  Rgb colour;
};

// Vertical gradient through colour stops (rows increasing).
template <std::size_t N>
Rgb gradient(const std::array<Stop, N>& stops, int y) {
  if (y <= stops[0].y) return stops[0].colour;
  for (std::size_t i = 1; i < N; ++i) {
    if (y <= stops[i].y) {
      return mix(stops[i - 1].colour, stops[i].colour,
                 smooth(fdiv(y - stops[i - 1].y, stops[i].y - stops[i - 1].y)));
    }
  }
  return stops[N - 1].colour;
}

Rgb star(int x, int y, uint32_t seed, Rgb c, int density) {
  const uint32_t h = hash(x, y, 0, seed);
  if (static_cast<int>(h & 0x3FF) < density) {
    const int v = 90 + static_cast<int>((h >> 12) & 165);
    return add(c, grey(v));
  }
  return c;
}

// Antialiased coverage of a disc of radius r in view units: round on the 4:3 screen.
int32_t disc_cover(int x, int y, int cx, int cy, int32_t r) {
  const int32_t d = view_distance(x, y, cx, cy);
  return clamp(r - d + k_one / 2, 0, k_one);
}

ColourMap caption_greys() {
  ColourMap map{};
  for (int k = 0; k < 16; ++k) map[static_cast<std::size_t>(240 + k)] = grey(16 * k);
  return map;
}

// The monastery on the crag, under a crescent moon at dusk; a dark hillside with a path below.
Canvas monastery() {
  Canvas canvas(k_width, k_height);
  constexpr std::array<Stop, 4> k_sky{
      {{0, {14, 12, 44}}, {70, {60, 40, 100}}, {125, {190, 100, 90}}, {160, {250, 170, 90}}}};
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      Rgb c = gradient(k_sky, y);
      if (y < 90) c = star(x, y, 3, c, 6 - y / 16);
      // Thin clouds lit from below by the set sun.
      const int32_t cloud = fbm2(x * 800, y * 3000, 5, 0, 4);
      c = mix(c, Rgb{230, 120, 110},
              smoothstep(k_one * 55 / 100, k_one * 75 / 100, cloud) * (y > 60 ? 3 : 1) / 4);
      // Crescent moon: a disc less an offset disc.
      const int32_t moon =
          fmul(disc_cover(x, y, 286, 24, 11 * k_one), k_one - disc_cover(x, y, 291, 21, 10 * k_one));
      c = mix(c, Rgb{250, 244, 210}, moon);
      c = mix(c, Rgb{120, 110, 150},
              fmul(smoothstep(30 * k_one, 11 * k_one, view_distance(x, y, 286, 24)), k_one / 4));
      // Far mountains, blue with haze.
      const int far = 128 - (fbm2(x * 1500, 3 * k_one, 5, 0, 8) * 40 >> 16);
      if (y >= far) c = mix(Rgb{70, 60, 110}, Rgb{120, 80, 120}, fdiv(y - far, 40));
      // The crag: a steep spire of rock on the right, its top near (250, 70).
      const int32_t ridge = fbm2(y * 3000, 11 * k_one, 4, 0, 9);
      const int left_face = 222 - (ridge * 20 >> 16) - std::max(0, y - 80) / 2;
      const int right_face = 300 + (ridge * 16 >> 16) + std::max(0, y - 100) / 3;
      const bool on_crag = y >= 70 && x >= left_face && x <= right_face;
      if (on_crag) {
        const int32_t grain = fbm2(x * 6000, y * 6000, 4, 0, 10);
        const int32_t lit =
            clamp(fdiv(right_face - x, right_face - left_face + 1), 0, k_one);  // sun from the left
        Rgb rock = mix(Rgb{40, 30, 50}, Rgb{170, 96, 70}, fmul(lit, lit));
        c = scale(rock, k_one * 7 / 10 + grain * 6 / 10);
        if (x - left_face < 2) c = mix(c, Rgb{250, 170, 110}, k_one / 2);  // rim light
      }
      // The monastery on top: walls, a tower with a pointed roof, lit windows.
      const bool wall = x >= 226 && x <= 292 && y >= 50 && y < 72;
      const bool tower = x >= 258 && x <= 272 && y >= 24 && y < 50;
      const bool roof = y >= 10 && y < 24 && std::abs(2 * x - 530) <= (y - 10) * 19 / 14 + 1;
      const bool side_roof =
          y >= 43 && y < 50 && x >= 226 && x <= 292 && std::abs(2 * x - 518) <= 70 - (50 - y) * 4;
      if (wall || tower || roof || side_roof) {
        const int32_t shade = fdiv(x - 226, 66);
        c = mix(Rgb{200, 130, 100}, Rgb{70, 50, 80}, shade);
        if (roof || side_roof) c = mix(Rgb{150, 60, 50}, Rgb{60, 30, 40}, shade);
        const bool window = (wall && y >= 57 && y < 63 && (x - 230) % 10 < 3 && x < 290) ||
                            (tower && y >= 30 && y < 38 && (x == 263 || x == 264 || x == 267 || x == 268));
        if (window) c = Rgb{255, 220, 120};
      }
      // Glow of the windows on the night air.
      const int32_t glow = smoothstep(26 * k_one, 0, view_distance(x, y, 260, 58));
      if (!on_crag && !wall && !tower) c = add(c, scale(Rgb{60, 40, 10}, glow));
      // The dark hillside in front, lower left, with a pale path climbing toward the crag.
      const int hill = 140 + (fbm2(x * 900, 21 * k_one, 4, 0, 12) * 30 >> 16) - x / 10;
      if (y >= hill) {
        const int32_t grass = fbm2(x * 9000, y * 9000, 3, 0, 13);
        c = mix(Rgb{14, 16, 30}, Rgb{40, 36, 56}, grass);
        // A pale track winds up the hill toward the crag.
        const int track = 300 - (y - 140) * 3 + (noise2(y * 3000, 0, 0, 14) * 24 >> 16);
        if (std::abs(x - track) < 1 + (y - hill) / 12 && y < 172) c = mix(c, Rgb{90, 76, 84}, k_one / 2);
      }
      canvas.at(x, y) = c;
    }
  }
  return canvas;
}

// A ringed planet rising over dunes, with a row of pyramids on the crest.
Canvas ringed_planet() {
  Canvas canvas(k_width, k_height);
  constexpr std::array<Stop, 4> k_sky{
      {{0, {6, 18, 40}}, {60, {20, 60, 90}}, {105, {140, 120, 120}}, {125, {250, 190, 140}}}};
  constexpr int k_pcx = 244, k_pcy = 46, k_pr = 30;
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      Rgb c = star(x, y, 8, gradient(k_sky, y), std::max(0, 7 - y / 12));
      // In view units, so the planet is round on the 4:3 screen and its ring a true tilted circle.
      const int32_t dx = (x - k_pcx) * k_one, dy = view_y((y - k_pcy) * k_one);
      // Ring plane, tilted: ellipse coordinates with the ring from 1.35 to 2.2 planet radii.
      const int32_t ex = dx, ey = dy * 4;
      const int32_t tilt_x = fmul(ex, 62000) + fmul(ey, 21000), tilt_y = fmul(ey, 62000) - fmul(ex, 21000);
      const int32_t rd = length2(tilt_x, tilt_y) / k_pr;  // in planet radii, 16.16
      const bool ring_near_side = tilt_y > 0;
      const int32_t band = smoothstep(k_one * 135 / 100, k_one * 145 / 100, rd) -
                           smoothstep(k_one * 210 / 100, k_one * 220 / 100, rd);
      const int32_t gap = k_one - fmul(smoothstep(k_one * 170 / 100, k_one * 173 / 100, rd),
                                       smoothstep(k_one * 180 / 100, k_one * 177 / 100, rd));
      const int32_t ring = fmul(fmul(band, gap), k_one * 85 / 100);
      const Rgb ring_colour = mix(Rgb{200, 170, 130}, Rgb{240, 220, 190}, noise2(rd * 40, 0, 0, 31));
      if (!ring_near_side) c = mix(c, ring_colour, ring);
      const int32_t cover = disc_cover(x, y, k_pcx, k_pcy, k_pr * k_one);
      if (cover > 0) {
        const int32_t nx = dx / k_pr, ny = dy / k_pr;
        const int32_t nz = static_cast<int32_t>(isqrt(static_cast<uint64_t>(
            std::max<int64_t>(0, int64_t{k_one} * k_one - int64_t{nx} * nx - int64_t{ny} * ny))));
        const int32_t lit =
            smoothstep(-k_one / 5, k_one * 8 / 10, fmul(nx, -40000) + fmul(ny, -20000) + fmul(nz, 46000));
        const int32_t bands = noise2(3 * k_one, (ny + fmul(nx, 12000)) * 9 + 9 * k_one, 0, 33);
        const Rgb body = mix(Rgb{170, 110, 70}, Rgb{240, 200, 150}, bands);
        c = mix(c, scale(body, lit + k_one / 20), cover);
      }
      if (ring_near_side) c = mix(c, ring_colour, ring);
      // Dunes: layered crests, the nearer ones lower, lit from the right, shadowed to the left.
      for (int layer = 0; layer < 4; ++layer) {
        const int base = 112 + layer * 24;
        const int32_t wave =
            sine(static_cast<uint32_t>(x * (90 + layer * 40) + layer * 9000)) * (6 + layer * 3);
        const int crest = base + (wave >> 16) +
                          (fbm2(x * 1500, (layer + 1) * 7 * k_one, 3, 0, 40) * 14 >> 16) +
                          (layer == 3 ? -x / 12 : 0);
        if (y >= crest) {
          const int32_t slope = cosine(static_cast<uint32_t>(x * (90 + layer * 40) + layer * 9000));
          const int32_t lit = clamp(k_one / 2 + slope / 2 - (y - crest) * 1500, 0, k_one);
          const int32_t near = fdiv(layer, 3);
          const Rgb sun_side = mix(Rgb{230, 150, 90}, Rgb{200, 110, 60}, near);
          const Rgb shade_side = mix(Rgb{90, 60, 80}, Rgb{30, 20, 36}, near);
          c = mix(shade_side, sun_side, fmul(lit, k_one - near / 2));
          c = scale(c, k_one * 92 / 100 + fbm2(x * 20000, y * 30000, 2, 0, 41) / 7);
        }
      }
      // Pyramids on the first crest, top right.
      for (const auto& [px, h] : std::array<std::pair<int, int>, 3>{{{196, 22}, {226, 30}, {256, 16}}}) {
        const int base_y = 114;
        if (y <= base_y && y >= base_y - h && std::abs(x - px) <= (y - (base_y - h))) {
          c = x < px ? Rgb{90, 60, 70} : Rgb{220, 150, 100};
        }
      }
      canvas.at(x, y) = c;
    }
  }
  return canvas;
}

// The sunset grid: a striped sun over mountains and a glowing perspective grid.
Canvas sunset_grid() {
  Canvas canvas(k_width, k_height);
  constexpr int k_horizon = 124;
  constexpr std::array<Stop, 4> k_sky{
      {{0, {8, 4, 36}}, {50, {60, 10, 90}}, {100, {200, 40, 120}}, {k_horizon, {255, 120, 80}}}};
  for (int y = 0; y < k_height; ++y) {
    for (int x = 0; x < k_width; ++x) {
      Rgb c = star(x, y, 21, gradient(k_sky, y), y < 60 ? 5 : 0);
      if (y < k_horizon) {
        // The sun: yellow to pink, cut by widening gaps toward its base.
        const int32_t cover = disc_cover(x, y, 160, 80, 44 * k_one);
        const int dy = y - 80;
        const bool gap = dy > 0 && (dy % 9) < 1 + dy / 9;
        if (cover > 0 && !gap) c = mix(c, mix(Rgb{255, 236, 90}, Rgb{255, 60, 140}, fdiv(y - 36, 88)), cover);
        c = add(c,
                scale(Rgb{90, 20, 60}, smoothstep(70 * k_one, 40 * k_one, view_distance(x, y, 160, 80)) / 2));
        // Mountains in front of the sun's lower half.
        const int32_t m = fbm2(x * 1200, 5 * k_one, 5, 0, 22);
        const int top = k_horizon - 6 - (fmul(m, m) * 90 >> 16) + std::abs(x - 160) / 12 - 10;
        if (y >= top) {
          c = mix(Rgb{50, 10, 70}, Rgb{20, 4, 40}, fdiv(y - top, k_horizon - top + 1));
          if (y - top < 2) c = Rgb{255, 80, 200};
        }
      } else {
        // The floor: depth falls off as 1 / (height below the horizon in view units), so its squares are
        // square on the 4:3 screen.
        const int32_t rows = view_y((y - k_horizon) * k_one + k_one / 2);
        const int32_t depth = fdiv(400 * k_one, rows);            // in grid units of 1/16
        const int32_t along = (depth + (6 << 16)) & 0xFFFFF;      // 16 units per line
        const int32_t width_z = fdiv(depth, rows_of_view(rows));  // depth per pixel row
        const int32_t dz = std::min(along, 0x100000 - along);
        const int32_t line_z = clamp(k_one - fdiv(dz, std::max(width_z, 1 << 12)), 0, k_one);
        const int32_t world_x = fmul(((x - 160) << 16) + k_one / 2, depth) / 10;
        const int32_t across = world_x & 0xFFFFF;
        const int32_t dx = std::min(across, 0x100000 - across);
        const int32_t line_x = clamp(k_one - fdiv(dx, std::max(depth / 10, 1 << 12)), 0, k_one);
        const int32_t line = std::max(line_x, line_z);
        const int32_t fade = smoothstep(0, 60 * k_one, rows);
        c = mix(Rgb{40, 4, 60}, Rgb{14, 0, 30}, fade);
        c = mix(c, Rgb{255, 70, 220}, fmul(line, k_one / 3 + fade * 2 / 3));
        c = add(c, scale(Rgb{120, 40, 60}, smoothstep(24 * k_one, 0, rows)));  // glow at the horizon
      }
      canvas.at(x, y) = c;
    }
  }
  return canvas;
}

}  // namespace

Picture make_captioned_picture(int which) {
  return quantise(which == 0 ? monastery() : ringed_planet(), entry_range(0, 239), caption_greys());
}

Picture make_logo_backdrop() {
  ColourMap colours{};
  colours[255] = grey(128);  // the logo sets this entry itself
  return quantise(sunset_grid(), entry_range(0, 254), colours);
}

}  // namespace zorvante::art
