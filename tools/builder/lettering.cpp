// The texture of the warped band: the product name in red brush lettering on black. Each letter is a
// few strokes of a broad nib held at 45 degrees, so a stroke's width follows its direction; the ink is
// shaded from dark red at its edges to orange along its middle, in the 16 entries after black.
#include <algorithm>
#include <vector>

#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante::art {

namespace {

struct Point {
  int32_t u, v;  // in the letter's box, 0..100 each way, v downward
};
using Stroke = std::vector<Point>;
using Letter = std::vector<Stroke>;

Stroke arc(int32_t cu, int32_t cv, int32_t ru, int32_t rv, uint32_t from, uint32_t to, int steps) {
  Stroke s;
  for (int i = 0; i <= steps; ++i) {
    const uint32_t a = from + static_cast<uint32_t>((int64_t{static_cast<int32_t>(to - from)} * i) / steps);
    s.push_back({cu + (ru * cosine(a) >> 16), cv + (rv * sine(a) >> 16)});
  }
  return s;
}

std::vector<Letter> letters() {
  std::vector<Letter> out;
  out.push_back({{{6, 6}, {94, 3}, {8, 96}, {96, 94}}});  // Z
  out.push_back({arc(50, 50, 44, 47, 0, 65536, 40)});     // O
  Stroke bowl{{12, 4}, {58, 4}};
  for (const Point& p : arc(58, 27, 34, 23, 49152, 65536 + 16384, 16)) bowl.push_back(p);
  bowl.push_back({12, 50});
  out.push_back({{{12, 97}, {11, 4}}, bowl, {{46, 50}, {95, 97}}});               // R
  out.push_back({{{5, 3}, {50, 97}, {95, 3}}});                                   // V
  out.push_back({{{4, 97}, {50, 3}, {96, 97}}, {{26, 62}, {76, 61}}});            // A
  out.push_back({{{10, 97}, {10, 4}, {90, 96}, {90, 3}}});                        // N
  out.push_back({{{3, 5}, {97, 3}}, {{50, 4}, {51, 97}}});                        // T
  out.push_back({{{90, 4}, {10, 4}, {10, 96}, {92, 95}}, {{10, 50}, {70, 49}}});  // E
  return out;
}

constexpr int k_top = 62, k_letter_height = 124, k_cell = 32, k_letter_width = 22;

struct Segment {
  int32_t ax, ay, bx, by;  // 8 fraction bits, texture pixels
  int32_t radius;          // 8 fraction bits
  uint32_t seed;           // one per stroke
  int32_t position;        // index of the segment within its stroke
};

// Nib width across a segment: thin along the nib's edge (45 degrees up to the right), broad across it.
int32_t nib_radius(int32_t dx, int32_t dy) {
  const int32_t len = std::max(1, length2(dx, dy));
  const int32_t across = std::min(k_one, fmul(std::abs(fdiv(dx + dy, len)), 46341));  // across the nib
  return (3 << 8) + (across * (4 << 8) >> 16);
}

std::vector<Segment> segments_of(const Letter& letter, int index) {
  std::vector<Segment> out;
  const int x0 = index * k_cell + (k_cell - k_letter_width) / 2;
  const auto to_pixel = [&](Point p, int32_t& x, int32_t& y) {
    const int32_t slant = (100 - p.v) * 6 << 8;  // 6 pixels of italic over the letter's height
    x = ((x0 << 8) + (p.u * k_letter_width << 8) / 100 + slant / 100) - (3 << 8);
    y = (k_top << 8) + (p.v * k_letter_height << 8) / 100;
  };
  uint32_t seed = static_cast<uint32_t>(index) * 17u;
  for (const Stroke& s : letter) {
    ++seed;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      Segment g{};
      to_pixel(s[i], g.ax, g.ay);
      to_pixel(s[i + 1], g.bx, g.by);
      g.radius = nib_radius(g.bx - g.ax, g.by - g.ay);
      g.seed = seed;
      g.position = static_cast<int32_t>(i);
      out.push_back(g);
    }
  }
  return out;
}

// Long straight segments waver three times along their length, the short ones of a curve share one wave.
int32_t segments_per_wave(const Segment& g) {
  return std::abs(g.bx - g.ax) + std::abs(g.by - g.ay) > (30 << 8) ? 1 : 6;
}

// Signed distance (8 fraction bits) from a point to a segment's inked edge; the brush's width wavers
// along the stroke as a hand-held one does.
int32_t stroke_distance(const Segment& g, int32_t px, int32_t py) {
  const int32_t reach = 2 * g.radius + (2 << 8);
  if (px < std::min(g.ax, g.bx) - reach || px > std::max(g.ax, g.bx) + reach ||
      py < std::min(g.ay, g.by) - reach || py > std::max(g.ay, g.by) + reach)
    return 1 << 20;
  const int64_t dx = g.bx - g.ax, dy = g.by - g.ay;
  const int64_t qx = px - g.ax, qy = py - g.ay;
  const int64_t len2 = std::max<int64_t>(1, dx * dx + dy * dy);
  const int64_t t = std::clamp<int64_t>((qx * dx + qy * dy) * 65536 / len2, 0, 65536);
  const int64_t cx = g.ax + dx * t / 65536, cy = g.ay + dy * t / 65536;
  const int64_t ex = px - cx, ey = py - cy;
  const auto d = static_cast<int32_t>(isqrt(static_cast<uint64_t>(ex * ex + ey * ey)));
  const int32_t waver =
      noise2(static_cast<int32_t>(((int64_t{g.position} << 16) + t) * (segments_per_wave(g) == 1 ? 3 : 1) /
                                  segments_per_wave(g)),
             0, 0, g.seed) -
      k_one / 2;  // -0.5..0.5
  return d - g.radius - (g.radius * waver >> 17);
}

}  // namespace

Picture make_lettering_texture() {
  Picture picture(256, 256);
  picture.colours[0] = {0, 0, 0};
  for (int k = 1; k <= 16; ++k) {
    // Dark red through red to orange.
    picture.colours[static_cast<std::size_t>(k)] = {static_cast<uint8_t>(70 + (k - 1) * 185 / 15),
                                                    static_cast<uint8_t>((k - 1) * (k - 1) * 150 / 225),
                                                    static_cast<uint8_t>(k > 12 ? (k - 12) * 8 : 0)};
  }
  const auto all = letters();
  std::vector<std::vector<Segment>> strokes;
  for (std::size_t i = 0; i < all.size(); ++i) strokes.push_back(segments_of(all[i], static_cast<int>(i)));

  for (int y = 50; y <= 200; ++y) {
    for (int x = 0; x < 256; ++x) {
      const int32_t px = (x << 8) + 128, py = (y << 8) + 128;
      int32_t best = 1 << 20;
      int32_t best_radius = 1 << 8;
      const int cell = x / k_cell;
      for (int c = std::max(0, cell - 1); c <= std::min(7, cell + 1); ++c) {
        for (const Segment& g : strokes[static_cast<std::size_t>(c)]) {
          const int32_t d = stroke_distance(g, px, py);
          if (d < best) {
            best = d;
            best_radius = g.radius;
          }
        }
      }
      int value = 0;
      if (best < (1 << 7)) {
        // Depth into the stroke, 0 at the edge to 1 along the middle; antialiased over the edge pixel.
        const int32_t depth = clamp(fdiv(-best, best_radius), 0, k_one);
        const int32_t edge = clamp(((1 << 7) - best) << 8, 0, k_one);
        const int32_t height = fdiv(y - k_top, k_letter_height);  // lighter toward the top
        const int32_t light = fmul(edge, k_one / 5 + fmul(depth, k_one * 3 / 5) + (k_one - height) / 5);
        const int32_t grain = (noise2(x * 16384, y * 8192, 0, 3) - k_one / 2) / 12;  // brush streaks
        value = clamp(1 + ((clamp(light + grain, 0, k_one) * 15 + bayer4(x, y) * 2048) >> 16), 1, 16);
      }
      picture.at(x, y) = static_cast<uint8_t>(value);
    }
  }
  return picture;
}

}  // namespace zorvante::art
