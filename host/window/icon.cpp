#include "host/window/icon.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>

namespace zorvante {

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

Rgba over(Rgba top, Rgba under) {
  const double a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {};
  const auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

Rgba lerp(Rgba p, Rgba q, double t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Signed distance to a box centred at (cx, cy) with half sizes (hx, hy) and corner radius r: negative inside.
double box_distance(double x, double y, double cx, double cy, double hx, double hy, double r) {
  const double qx = std::abs(x - cx) - hx + r;
  const double qy = std::abs(y - cy) - hy + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Signed distance to the Z: two bars and the diagonal between them, in a unit square.
double z_distance(double x, double y) {
  const double top = box_distance(x, y, 0.5, 0.285, 0.245, 0.065, 0.01);
  const double bottom = box_distance(x, y, 0.5, 0.715, 0.245, 0.065, 0.01);
  // The diagonal: a band of half width 0.075 along the line from the top bar's right end to the bottom bar's
  // left end, clipped between the bars.
  const double ax = 0.70, ay = 0.30, bx = 0.30, by = 0.70;
  const double dx = bx - ax, dy = by - ay;
  const double length = std::hypot(dx, dy);
  const double across = std::abs((x - ax) * dy - (y - ay) * dx) / length - 0.075;
  const double along = std::max(0.29 - y, y - 0.71);
  const double diagonal = std::max(across, along);
  return std::min({top, bottom, diagonal});
}

// The chrome of the title's letters: sky white to blue above the horizon, dark, then a warm ground below.
Rgba chrome(double y) {
  constexpr std::array<std::pair<double, Rgba>, 5> k_stops{{
      {0.22, {1.00, 1.00, 1.00, 1}},
      {0.47, {0.45, 0.70, 1.00, 1}},
      {0.50, {0.08, 0.12, 0.35, 1}},
      {0.60, {0.95, 0.55, 0.20, 1}},
      {0.78, {1.00, 0.95, 0.80, 1}},
  }};
  if (y <= k_stops.front().first) return k_stops.front().second;
  for (std::size_t i = 1; i < k_stops.size(); ++i)
    if (y <= k_stops[i].first) {
      const auto& [y0, c0] = k_stops[i - 1];
      const auto& [y1, c1] = k_stops[i];
      return lerp(c0, c1, (y - y0) / (y1 - y0));
    }
  return k_stops.back().second;
}

// One sample at (x, y) of the unit square.
Rgba sample(double x, double y) {
  Rgba colour;
  // The tile: a rounded square, night blue, lighter towards the middle.
  const double tile = box_distance(x, y, 0.5, 0.5, 0.47, 0.47, 0.12);
  if (tile > 0) return colour;
  const double from_centre = std::hypot(x - 0.5, y - 0.5);
  colour = lerp(Rgba{0.16, 0.20, 0.55, 1}, Rgba{0.02, 0.02, 0.10, 1}, std::min(from_centre / 0.6, 1.0));
  // The tunnel's rings of points, growing and brightening outwards.
  for (int ring = 0; ring < 4; ++ring) {
    const double radius = 0.1 * std::pow(1.5, ring);
    const double dot = 0.012 + 0.006 * ring;
    const int points = 10 + 2 * ring;
    if (std::abs(from_centre - radius) >= dot) continue;
    for (int k = 0; k < points; ++k) {
      const double angle = 2 * std::numbers::pi * (k + 0.5 * ring) / points;
      const double d = std::hypot(x - 0.5 - radius * std::cos(angle), y - 0.5 - radius * std::sin(angle));
      if (d < dot) colour = over(Rgba{0.55, 0.85, 1.0, 0.35 + 0.12 * ring}, colour);
    }
  }
  // The Z, outlined in near black.
  const double z = z_distance(x, y);
  if (z < 0.022) colour = over(Rgba{0.0, 0.0, 0.06, 1}, colour);
  if (z < 0) colour = chrome(y);
  return colour;
}

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  assert(size > 0);
  // 4 x 4 samples a pixel smooth the edges at every size.
  constexpr int k_samples = 4;
  std::vector<uint8_t> pixels(std::size_t(size) * std::size_t(size) * 4);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < k_samples; ++sy)
        for (int sx = 0; sx < k_samples; ++sx) {
          const Rgba c = sample((px + (sx + 0.5) / k_samples) / size, (py + (sy + 0.5) / k_samples) / size);
          // Premultiplied while averaging, so the edge keeps its colour.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      const std::size_t at = (std::size_t(py) * std::size_t(size) + std::size_t(px)) * 4;
      const auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      pixels[at + 3] = byte(a / (k_samples * k_samples));
      if (a > 0) {
        pixels[at + 0] = byte(r / a);
        pixels[at + 1] = byte(g / a);
        pixels[at + 2] = byte(b / a);
      }
    }
  return pixels;
}

}  // namespace zorvante
