// The triangle filler on a machine in Mode X: spans at every phase and length, the documented shapes, the
// truncated edge that falls one pixel short, degenerate triangles, vertex order, and the outline of random
// triangles against their exact edges.
#include "show/triangle_filler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "platform/machine.h"
#include "program/program.h"

namespace zorvante {
namespace {

constexpr int k_width = 320;
constexpr int k_rows = 200;
constexpr uint8_t k_colour = 255;

// A fresh machine in Mode X, drawing into page 1 so that a filler that ignores draw_seg shows up.
class TriangleFillerTest : public ::testing::Test {
 protected:
  TriangleFillerTest() {
    machine.vga().load_mode_13h();
    set_unchained_mode(machine);
    build_row_offset_table(rows);
    program.globals.draw_seg = 0xA3E8;
  }

  void fill(ScreenPoint a, ScreenPoint b, ScreenPoint c) { fill_triangle(program, rows, a, b, c, k_colour); }

  void clear() { clear_page(machine, 0xA000, 65'536); }

  // The 320x200 pixels of a page, read from the planes.
  std::vector<uint8_t> page(uint16_t start) {
    std::vector<uint8_t> pixels(k_width * k_rows);
    for (int y = 0; y < k_rows; ++y)
      for (int x = 0; x < k_width; ++x)
        pixels[std::size_t(y * k_width + x)] =
            machine.vga().plane_byte(x % 4, uint16_t(start + y * 80 + x / 4));
    return pixels;
  }
  std::vector<uint8_t> drawn() { return page(16'000); }

  Machine machine{MachineConfig{.gus_base = std::nullopt}};
  Program program{machine};
  RowOffsetTable rows{};
};

struct Span {
  int y, first, length;
};

// The page holding exactly these spans of the fill colour and nothing else.
std::vector<uint8_t> picture_of(const std::vector<Span>& spans) {
  std::vector<uint8_t> pixels(k_width * k_rows, 0);
  for (const Span& s : spans)
    for (int x = s.first; x < s.first + s.length; ++x) pixels.at(std::size_t(s.y * k_width + x)) = k_colour;
  return pixels;
}

// Where the differences between two pictures begin, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "first difference at (" + std::to_string(i % k_width) + ", " + std::to_string(i / k_width) +
             "): got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
  return "same";
}

TEST(SlopeDivision, IntegerPartAndTruncatedFractionOfTheMagnitude) {
  struct Case {
    int32_t difference;
    uint16_t height;
    int16_t integer;
    uint32_t fraction;
    bool backwards;
  };
  const Case cases[] = {
      {-7, 2, -3, 0x8000'0000u, true},       // -7 over 2: -3 and the fraction of 1/2, carries subtracted
      {5, 10, 0, 0x8000'0000u, false},       // half a pixel per row
      {-31, 7, -4, 1'840'700'269u, true},    // 3/7 truncated: floor(3 * 2^32 / 7)
      {1, 3, 0, 1'431'655'765u, false},      // 1/3 truncated, never rounded up
      {2, 3, 0, 2'863'311'530u, false},      // 2/3 = 2'863'311'530.67 truncated
      {20, 20, 1, 0, false},                 // exact: no fraction
      {0, 9, 0, 0, false},                   // a vertical edge
      {319, 1, 319, 0, false},               // the widest step
      {-319, 199, -1, 2'589'930'027u, true}  // 120/199 of 2^32, truncated
  };
  for (const Case& c : cases) {
    const Slope s = slope_division(c.difference, c.height);
    EXPECT_EQ(s.integer, c.integer) << c.difference << " / " << c.height;
    EXPECT_EQ(s.fraction, c.fraction) << c.difference << " / " << c.height;
    if (c.fraction != 0) {
      EXPECT_EQ(s.backwards, c.backwards) << c.difference << " / " << c.height;
    }
  }
}

TEST_F(TriangleFillerTest, RowOffsetTableHoldsTheStartOfEveryRow) {
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 320);
  EXPECT_EQ(rows[100], 32'000);
  EXPECT_EQ(rows[199], 63'680);
}

// A flat top one row high is one span of (width + 2) pixels: every start phase and lengths that stay in one
// byte, reach the next byte, and cross whole bytes, with the map mask the last byte needed.
TEST_F(TriangleFillerTest, SpansAtEveryPhaseAndLength) {
  struct Case {
    uint16_t x, width;  // span of width + 2 pixels from x
    uint8_t mask_after;
  };
  const Case cases[] = {
      {0, 0, 0x03},     {1, 0, 0x06},
      {2, 0, 0x0C},     {3, 0, 0x01},  // 2 pixels
      {0, 1, 0x07},     {1, 1, 0x0E},
      {2, 1, 0x01},     {3, 1, 0x03},  // 3 pixels
      {0, 2, 0x0F},     {1, 2, 0x01},
      {2, 2, 0x03},     {3, 2, 0x07},  // 4: one write at phase 0, masks 14 and 1 at 1
      {0, 3, 0x01},     {5, 6, 0x01},
      {6, 9, 0x01},     {7, 30, 0x07},    // across whole bytes
      {100, 101, 0x07}, {302, 16, 0x0F},  // a long span, a span to the row's last pixel
  };
  for (const Case& c : cases) {
    clear();
    set_plane_mask(machine, 0x0F);
    const uint16_t y = 37;
    fill({c.x, y}, {uint16_t(c.x + c.width), y}, {uint16_t(c.x + 1), uint16_t(y + 1)});
    EXPECT_EQ(drawn(), picture_of({{y, c.x, c.width + 2}}))
        << "span of " << c.width + 2 << " from x " << c.x << ": "
        << first_difference(drawn(), picture_of({{y, c.x, c.width + 2}}));
    EXPECT_EQ(machine.vga().sequencer(2), c.mask_after) << "span of " << c.width + 2 << " from x " << c.x;
  }
}

TEST_F(TriangleFillerTest, DocumentedShapes) {
  struct Case {
    const char* name;
    std::array<ScreenPoint, 3> vertices;
    std::vector<Span> spans;
  };
  std::vector<Case> cases;
  // Flat bottom one row high: only the top row, 3 pixels from the top vertex.
  cases.push_back({"flat bottom of height 1", {{{10, 10}, {5, 11}, {20, 11}}}, {{10, 10, 3}}});
  {
    // Flat top: 12 pixels on the top row, then the left end moves right half a pixel a row and the span
    // shrinks by one a row; the bottom vertex's row is not drawn.
    Case c{"flat top", {{{10, 10}, {20, 10}, {15, 20}}}, {}};
    for (int r = 0; r < 10; ++r) c.spans.push_back({10 + r, 10 + r / 2, 12 - r});
    cases.push_back(c);
  }
  {
    // Three vertices on a slanted line: spans of 3 above the middle vertex, 2 from it on.
    Case c{"slanted line", {{{10, 10}, {20, 20}, {30, 30}}}, {}};
    for (int y = 10; y < 30; ++y) c.spans.push_back({y, y, y < 20 ? 3 : 2});
    cases.push_back(c);
  }
  {
    // A right triangle with the long edge on the right: the upper half grows 1/2 a row beside a vertical left
    // edge, the lower half (from |xM - xL| + 2 = 7) shrinks 1/2 a row beside an edge moving right 1 a row.
    Case c{"long edge on the right", {{{40, 60}, {40, 70}, {50, 80}}}, {}};
    for (int r = 0; r < 10; ++r) c.spans.push_back({60 + r, 40, 3 + r / 2});
    for (int r = 0; r < 10; ++r) c.spans.push_back({70 + r, 40 + r, 7 - r / 2});
    cases.push_back(c);
  }
  {
    // The long edge on the left: it serves both halves (x = 60 + r/2, truncated); the right edge reaches x =
    // 70 at row 50 and the span grows by 1/2 a row, then shrinks from |70 - 65| + 2 = 7 by 1/2 a row.
    Case c{"long edge on the left", {{{60, 40}, {70, 50}, {70, 60}}}, {}};
    for (int r = 0; r < 10; ++r) c.spans.push_back({40 + r, 60 + r / 2, 3 + r / 2});
    for (int r = 0; r < 10; ++r) c.spans.push_back({50 + r, 65 + r / 2, 7 - r / 2});
    cases.push_back(c);
  }
  {
    // Both accumulators start again at 0 in the lower half. The long edge (100,100)-(103,109) is the left
    // edge: 1/3 a row, truncated, so the third row has no carry yet and the fourth has; the upper span grows
    // 2 and 1/6 a row. The lower half starts at 101 with |110 - 101| + 2 = 11 and shrinks 1 and 11/15 a row;
    // running its fractions on from the upper half would move row 107's left end and row 105's length.
    Case c{"accumulators restart", {{{100, 100}, {110, 104}, {103, 109}}}, {}};
    const int upper_lengths[] = {3, 5, 7, 9};
    for (int r = 0; r < 4; ++r) c.spans.push_back({100 + r, 100, upper_lengths[r]});
    const int lower_left[] = {101, 101, 101, 101, 102};
    const int lower_lengths[] = {11, 10, 8, 6, 5};
    for (int r = 0; r < 5; ++r) c.spans.push_back({104 + r, lower_left[r], lower_lengths[r]});
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    clear();
    fill(c.vertices[0], c.vertices[1], c.vertices[2]);
    const std::vector<uint8_t> want = picture_of(c.spans);
    EXPECT_EQ(drawn(), want) << c.name << ": " << first_difference(drawn(), want);
    EXPECT_EQ(page(0), std::vector<uint8_t>(k_width * k_rows, 0)) << c.name << ": the other page was touched";
  }
}

// The leftmost filled pixel of a row of the drawn page, or -1.
int leftmost(const std::vector<uint8_t>& pixels, int y) {
  for (int x = 0; x < k_width; ++x)
    if (pixels[std::size_t(y * k_width + x)] != 0) return x;
  return -1;
}

TEST_F(TriangleFillerTest, TruncatedEdgeEndsOnePixelShortAndTheLowerHalfRunsOnFromThere) {
  // The left edge from (215, 50) to (184, 57) steps -4 and 3/7 a row: the truncated fraction gives two
  // carries in seven rows instead of three, so the edge reaches 185, and the lower half's edge starts there.
  fill({215, 50}, {184, 57}, {250, 80});
  const std::vector<uint8_t> pixels = drawn();
  const int want_left[] = {215, 211, 207, 202, 198, 193, 189, 185};  // rows 50 to 57
  for (int r = 0; r < 8; ++r) EXPECT_EQ(leftmost(pixels, 50 + r), want_left[r]) << "row " << 50 + r;
  // The lower edge, (184, 57) to (250, 80), moves 2 and 20/23 a row: no carry yet on row 58, so 185 + 2.
  EXPECT_EQ(leftmost(pixels, 58), 187);
  EXPECT_EQ(leftmost(pixels, 49), -1);
  EXPECT_EQ(leftmost(pixels, 80), -1);
  EXPECT_NE(leftmost(pixels, 79), -1);
}

TEST_F(TriangleFillerTest, DegenerateTrianglesDrawNothing) {
  const std::array<ScreenPoint, 3> cases[] = {
      {{{50, 10}, {50, 40}, {50, 90}}},     // one vertical line
      {{{10, 50}, {200, 50}, {100, 50}}},   // one horizontal line
      {{{77, 77}, {77, 77}, {77, 77}}},     // one point
      {{{0, 0}, {0, 199}, {0, 100}}},       // the screen's left column
      {{{0, 199}, {319, 199}, {160, 199}}}  // the screen's bottom row
  };
  for (const auto& v : cases) {
    clear();
    set_plane_mask(machine, 0x05);
    fill(v[0], v[1], v[2]);
    EXPECT_TRUE(machine.vga().all_planes_zero()) << v[0].x << "," << v[0].y;
    EXPECT_EQ(machine.vga().sequencer(2), 0x05) << "no span, so no map mask change";
  }
}

// Deterministic random on-screen triangles, with room on the right for the spans' overhang.
std::vector<std::array<ScreenPoint, 3>> random_triangles(int count) {
  std::vector<std::array<ScreenPoint, 3>> triangles;
  uint32_t seed = 12345;
  auto next = [&](uint32_t range) {
    seed = seed * 1'103'515'245u + 12'345u;
    return uint16_t((seed >> 16) % range);
  };
  for (int i = 0; i < count; ++i) {
    std::array<ScreenPoint, 3> t{};
    for (ScreenPoint& v : t) v = {next(310), next(200)};
    if (i % 5 == 0) t[2].y = t[1].y;  // flat tops and bottoms too
    triangles.push_back(t);
  }
  return triangles;
}

TEST_F(TriangleFillerTest, VertexOrderDoesNotChangeThePixels) {
  for (const auto& t : random_triangles(40)) {
    clear();
    fill(t[0], t[1], t[2]);
    const std::vector<uint8_t> first = drawn();
    std::array<int, 3> order{0, 1, 2};
    while (std::next_permutation(order.begin(), order.end())) {
      clear();
      fill(t[std::size_t(order[0])], t[std::size_t(order[1])], t[std::size_t(order[2])]);
      ASSERT_EQ(drawn(), first) << "(" << t[0].x << "," << t[0].y << ") (" << t[1].x << "," << t[1].y << ") ("
                                << t[2].x << "," << t[2].y << ") in order " << order[0] << order[1]
                                << order[2] << ": " << first_difference(drawn(), first);
    }
  }
}

// Every row from the top vertex to the row above the bottom one holds one run that starts within 2 pixels of
// the exact left edge and ends between 2 pixels short of and 4 beyond the exact right edge; no other row
// holds anything. A wrong carry direction or a missed accumulator would drift many pixels over a tall
// triangle.
TEST_F(TriangleFillerTest, RandomTrianglesFollowTheirExactEdges) {
  for (const auto& t : random_triangles(200)) {
    if ((t[0].x == t[1].x && t[1].x == t[2].x) || (t[0].y == t[1].y && t[1].y == t[2].y)) continue;
    clear();
    fill(t[0], t[1], t[2]);
    const std::vector<uint8_t> pixels = drawn();
    const int top = std::min({t[0].y, t[1].y, t[2].y});
    const int bottom = std::max({t[0].y, t[1].y, t[2].y});
    for (int y = 0; y < k_rows; ++y) {
      // The exact extent of the triangle on row y: where its edges cross the row.
      double lo = 1e9, hi = -1e9;
      for (int e = 0; e < 3; ++e) {
        const ScreenPoint a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
        if (a.y == b.y) {
          if (a.y == y)
            lo = std::min({lo, double(a.x), double(b.x)}), hi = std::max({hi, double(a.x), double(b.x)});
          continue;
        }
        const double s = double(y - a.y) / double(b.y - a.y);
        if (s < 0 || s > 1) continue;
        const double x = a.x + s * (b.x - a.x);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      int first = -1, last = -1, count = 0;
      for (int x = 0; x < k_width; ++x) {
        if (pixels[std::size_t(y * k_width + x)] == 0) continue;
        if (first < 0) first = x;
        last = x;
        ++count;
      }
      const std::string where = "row " + std::to_string(y) + " of (" + std::to_string(t[0].x) + "," +
                                std::to_string(t[0].y) + ") (" + std::to_string(t[1].x) + "," +
                                std::to_string(t[1].y) + ") (" + std::to_string(t[2].x) + "," +
                                std::to_string(t[2].y) + ")";
      if (y < top || y >= bottom) {
        ASSERT_EQ(count, 0) << where;
        continue;
      }
      ASSERT_EQ(count, last - first + 1) << where << ": not one run";
      EXPECT_GE(first, lo - 2) << where;
      EXPECT_LE(first, lo + 2) << where;
      EXPECT_GE(last, hi - 2) << where;
      EXPECT_LE(last, hi + 4) << where;
    }
  }
}

}  // namespace
}  // namespace zorvante
