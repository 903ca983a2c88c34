// The discs of the built pictures, measured as the 4:3 screen shows them: a pixel is 5 units wide and 6
// tall, so a disc that is round on screen is 1.2 times as wide, in pixels, as it is tall, in rows. Each
// disc's edge is found along rays towards the centre the picture draws it around, over the arcs where it
// stands clear of what lies around it, and an upright ellipse about that centre is fitted to the edge
// points in view units (rows times 1.2).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/builder_support.h"
#include "tools/builder/layout.h"
#include "tools/builder/tga.h"

namespace zorvante {
namespace {

struct Point {
  double x, y;
};

struct Image {
  int width, height;
  std::function<bool(int, int)> inside;  // whether a pixel belongs to the disc
};

// Edge points along rays towards (cx, cy) at every degree from `from` to `to` (degrees, y down): coming in
// from `reach`, the first place where three pixels in a row are inside the disc (so a star is passed by).
std::vector<Point> edge_points(const Image& image, double cx, double cy, int from, int to, double reach) {
  constexpr double k_step = 0.25;
  constexpr int k_run = 12;  // three pixels
  std::vector<Point> points;
  for (int degree = from; degree <= to; ++degree) {
    const double a = degree * M_PI / 180, dx = std::cos(a), dy = std::sin(a);
    int run = 0;
    for (double t = reach; t > 0; t -= k_step) {
      const int x = int(std::lround(cx + t * dx)), y = int(std::lround(cy + t * dy));
      const bool in = x >= 0 && y >= 0 && x < image.width && y < image.height && image.inside(x, y);
      run = in ? run + 1 : 0;
      if (run == k_run) {
        const double edge = t + (k_run - 1) * k_step + k_step / 2;  // where the first inside sample began
        points.push_back({cx + edge * dx, cy + edge * dy});
        break;
      }
    }
  }
  return points;
}

struct Ellipse {
  double half_width;   // pixels
  double half_height;  // view units: rows times 1.2
};

// Least squares for (x - cx)^2 p + (Y - cY)^2 q = 1 with Y = 1.2 y about the disc's centre: p and q are
// one over the squared half width and half height.
Ellipse fit(const std::vector<Point>& points, double cx, double cy) {
  double uu = 0, uv = 0, vv = 0, u1 = 0, v1 = 0;
  for (const Point& point : points) {
    const double u = (point.x - cx) * (point.x - cx), v = 1.44 * (point.y - cy) * (point.y - cy);
    uu += u * u, uv += u * v, vv += v * v, u1 += u, v1 += v;
  }
  const double det = uu * vv - uv * uv;
  const double p = (u1 * vv - v1 * uv) / det, q = (v1 * uu - u1 * uv) / det;
  return {1 / std::sqrt(p), 1 / std::sqrt(q)};
}

// The fit again without the points more than 3% off it (a dark patch just inside the limb, a peak in front
// of the sun), twice; `kept` counts the points the last fit used.
Ellipse robust_fit(std::vector<Point> points, double cx, double cy, std::size_t& kept) {
  Ellipse e = fit(points, cx, cy);
  for (int round = 0; round < 2; ++round) {
    std::erase_if(points, [&](const Point& p) {
      const double u = (p.x - cx) / e.half_width, v = 1.2 * (p.y - cy) / e.half_height;
      return std::abs(std::sqrt(u * u + v * v) - 1) > 0.03;
    });
    e = fit(points, cx, cy);
  }
  kept = points.size();
  return e;
}

art::Picture picture(int number) {
  const data::Resource& r = data::resource(number);
  return data::decode_tga(test::piece(r.offset, r.size), r.width, r.height);
}

int luma(art::Rgb c) {
  return (77 * c.r + 150 * c.g + 29 * c.b) >> 8;
}

struct Disc {
  std::string name;
  Image image;
  double cx, cy;                          // the centre the picture draws it around
  std::vector<std::pair<int, int>> arcs;  // degrees clockwise from the right (y down), first to last
  double reach;
  double half_width;  // pixels, as drawn
};

std::vector<Disc> discs() {
  std::vector<Disc> out;
  {
    // The full moon of the grey sequence, the fourth frame: every pixel of the disc is lit.
    const data::Resource& r = data::resource(18);
    const auto bytes = test::piece(r.offset, r.size);
    Image image{320, 200, [bytes](int x, int y) {
                  const uint8_t b = bytes[std::size_t(y * 160 + x / 2)];
                  return ((x & 1) != 0 ? b >> 4 : b & 15) != 0;
                }};
    out.push_back({"full moon", image, 160, 100, {{0, 359}}, 120, 86});
  }
  {
    // The turning planet, lit from the upper left: its lit limb, from the left over the top, where it stands
    // bright against its own haze.
    const auto p = std::make_shared<art::Picture>(picture(4));
    Image image{320, 200, [p](int x, int y) { return luma(p->colours[p->at(x, y)]) > 110; }};
    out.push_back({"planet", image, 150, 104, {{175, 295}}, 110, 84});
  }
  {
    // The setting sun of the logo's backdrop, above the mountains that hide its lower half.
    const auto p = std::make_shared<art::Picture>(picture(22));
    Image image{320, 200, [p](int x, int y) {
                  const art::Rgb c = p->colours[p->at(x, y)];
                  return c.r > 200 && c.g > 80;
                }};
    out.push_back({"sunset sun", image, 160, 80, {{200, 340}}, 70, 44});
  }
  {
    // The ringed planet, lit from the upper left: above its ring, and its lower left below the ring.
    const auto p = std::make_shared<art::Picture>(picture(14));
    Image image{320, 200, [p](int x, int y) {
                  const art::Rgb c = p->colours[p->at(x, y)];
                  return luma(c) > 70 && c.r > c.b + 30;
                }};
    out.push_back({"ringed planet", image, 244, 46, {{120, 150}, {212, 292}}, 45, 30});
  }
  {
    // The emblem's ring, the outer edge of its tube, all round.
    const auto p = std::make_shared<art::Picture>(picture(12));
    Image image{44, 40, [p](int x, int y) { return p->at(x, y) != 0; }};
    out.push_back({"emblem ring", image, 21.5, 19.5, {{0, 359}}, 30, 19});
  }
  return out;
}

TEST(Roundness, DiscsAreRoundOnTheFourByThreeScreen) {
  for (const Disc& disc : discs()) {
    SCOPED_TRACE(disc.name);
    std::vector<Point> points;
    std::size_t rays = 0;
    for (const auto& [from, to] : disc.arcs) {
      const auto arc = edge_points(disc.image, disc.cx, disc.cy, from, to, disc.reach);
      points.insert(points.end(), arc.begin(), arc.end());
      rays += std::size_t(to - from + 1);
    }
    ASSERT_GT(points.size(), rays * 9 / 10);
    std::size_t kept = 0;
    const Ellipse e = robust_fit(points, disc.cx, disc.cy, kept);
    EXPECT_GT(kept, points.size() / 2);
    // The fit finds the disc itself, not something beside it ...
    EXPECT_NEAR(e.half_width, disc.half_width, disc.half_width * 0.05);
    // ... and its width in pixels matches its height in view units within 2%.
    EXPECT_NEAR(e.half_width / e.half_height, 1.0, 0.02)
        << "half width " << e.half_width << " pixels, half height " << e.half_height / 1.2 << " rows";
  }
}

}  // namespace
}  // namespace zorvante
