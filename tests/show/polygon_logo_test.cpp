// The polygon logo picture on a machine after a silent startup, over the real data: its tables, the turning
// figure's points, every frame it scans out (the zoom computed from the picture's bytes, the logo against its
// triangles' exact edges, the logo's grey), the fades, ESC, and the state it leaves for the next step.
#include "show/polygon_logo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

#include "display/display.h"
#include "program/resource_stream.h"
#include "session/picture.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr int k_width = 320;
constexpr int k_rows = 200;
constexpr uint32_t k_resource_start = 1'306'877;
constexpr uint32_t k_resource_end = 1'371'663;
constexpr int k_loop_frames = 253;

using Picture = std::vector<uint8_t>;  // 320 x 200 palette indices

// The resource as the data file holds it: the colour map and the pixels behind the 18-byte header.
struct Resource {
  std::array<uint8_t, 768> colour_map{};
  Picture pixels = Picture(k_width * k_rows);
};

const Resource& resource() {
  static const Resource r = [] {
    Resource res;
    std::ifstream in(testing::real_data_file(), std::ios::binary);
    in.seekg(k_resource_start + 18);
    in.read(reinterpret_cast<char*>(res.colour_map.data()), 768);
    in.read(reinterpret_cast<char*>(res.pixels.data()), std::streamsize(res.pixels.size()));
    EXPECT_TRUE(in) << "cannot read the picture from " << testing::real_data_file();
    return res;
  }();
  return r;
}

// A zoom frame at factor F, centred: block column t shows source column s0 + t + floor(t F / 65536) with
// s0 = 80 - (80 F >> 16); block row i of column t shows source row i + floor((V_t + i F) / 65536), where V_t
// = 100 t F mod 65536 is where the running vertical accumulator stands when the column begins.
Picture zoom_picture(uint32_t f) {
  const Picture& source = resource().pixels;
  Picture out(k_width * k_rows);
  const uint32_t s0 = 80 - ((80 * f) >> 16);
  for (uint32_t t = 0; t < 160; ++t) {
    const uint32_t column = s0 + t + ((t * f) >> 16);
    const uint32_t v = (100 * t * f) % 65536;
    for (uint32_t i = 0; i < 100; ++i) {
      const uint32_t row = i + ((v + i * f) >> 16);
      const uint8_t pixel = source.at(row * k_width + column);
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) out[(2 * i + dy) * k_width + 2 * t + dx] = pixel;
    }
  }
  return out;
}

// The logo's screen points in loop frame k, from the figure's coordinates and the rotation and scale the
// frame has: angle k, divisor 266 + 2k, 16-bit products, divisions truncated toward zero.
struct Point {
  int x, y;
};
constexpr std::array<Point, 28> k_figure = {{
    {0, 90},   {6, 85},    {6, 80},    {5, 77},    {5, 74},   {15, 74},  {35, 95},
    {40, 95},  {31, 78},   {15, 60},   {21, 0},    {20, -20}, {35, -80}, {26, -82},
    {5, -22},  {-15, -82}, {-25, -80}, {-10, -30}, {-10, 57}, {-25, 63}, {-40, 65},
    {-40, 70}, {-20, 70},  {-10, 68},  {-5, 74},   {-5, 77},  {-6, 80},  {-6, 85},
}};
constexpr std::array<std::array<int, 3>, 26> k_triangles = {{
    {0, 1, 27},   {6, 7, 8},    {5, 6, 8},    {5, 8, 9},   {11, 12, 13}, {11, 13, 14}, {14, 15, 16},
    {14, 16, 17}, {14, 11, 17}, {10, 11, 17}, {17, 10, 9}, {9, 17, 18},  {18, 19, 23}, {19, 22, 23},
    {19, 20, 21}, {19, 21, 22}, {1, 26, 27},  {1, 2, 26},  {5, 9, 18},   {5, 18, 23},  {4, 5, 23},
    {4, 23, 24},  {3, 4, 24},   {3, 24, 25},  {2, 3, 25},  {2, 25, 26},
}};

int scaled_sine(int i) {
  return int(std::lround(256 * std::sin(2 * M_PI * i / 256)));
}
int scaled_cosine(int i) {
  return int(std::lround(256 * std::cos(2 * M_PI * i / 256)));
}

std::array<Point, 28> logo_points_in_frame(int k) {
  const int c = scaled_cosine(k % 256), s = scaled_sine(k % 256), d = 266 + 2 * k;
  std::array<Point, 28> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int u = int16_t(k_figure[i].y * c - k_figure[i].x * s);
    const int v = int16_t(k_figure[i].x * c + k_figure[i].y * s);
    out[i] = {160 + u / d, 100 + v / d};
  }
  return out;
}

std::pair<int, int> got_x_y(const PolygonLogoState& s, std::size_t point) {
  return {s.logo_screen_points[point].x, s.logo_screen_points[point].y};
}

// Where a triangle's edges cross row y: [lo, hi], or nothing.
std::optional<std::pair<double, double>> extent_on_row(const std::array<Point, 3>& t, int y) {
  double lo = 1e9, hi = -1e9;
  for (int e = 0; e < 3; ++e) {
    const Point a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
    if (a.y == b.y) {
      if (a.y == y)
        lo = std::min({lo, double(a.x), double(b.x)}), hi = std::max({hi, double(a.x), double(b.x)});
      continue;
    }
    const double s = double(y - a.y) / double(b.y - a.y);
    if (s < 0 || s > 1) continue;
    lo = std::min(lo, a.x + s * (b.x - a.x));
    hi = std::max(hi, a.x + s * (b.x - a.x));
  }
  if (lo > hi) return std::nullopt;
  return std::make_pair(lo, hi);
}

struct ScannedFrame {
  uint16_t start_address;
  Picture picture;  // the 200 rows, one scanline of each doubled pair
  std::array<uint8_t, 768> dac;
};

struct LogoRecording {
  std::vector<ScannedFrame> frames;
  int frames_drawn = 0;
  uint32_t position_after = 0;
  uint16_t draw_seg_after = 0;
  uint16_t start_after = 0;
  uint8_t graphics_mode_after = 0;
  std::array<uint8_t, 768> dac_after{};
  std::array<uint8_t, 768> buffer_target{};   // the general buffer at 64,000
  std::array<uint8_t, 768> buffer_current{};  // and at 64,768
};

// A silent startup, the stream moved to the picture, then the step with every refresh recorded.
const LogoRecording& recording() {
  static const LogoRecording r = [] {
    LogoRecording rec;
    testing::StepRun run(k_resource_start);
    Machine& m = *run.machine;
    m.set_on_frame([&](const VgaFrame& f) {
      ScannedFrame s{m.vga().start_address(), Picture(k_width * k_rows), f.dac};
      copy_picture(f, s.picture);
      rec.frames.push_back(std::move(s));
    });
    run_polygon_logo(*run.program);
    m.set_on_frame(nullptr);
    rec.frames_drawn = run.program->show->polygon_logo.frames_drawn;
    rec.position_after = stream_position(*run.program);
    rec.draw_seg_after = run.program->globals.draw_seg;
    rec.start_after = m.vga().start_address();
    rec.graphics_mode_after = m.vga().graphics(5);
    rec.dac_after = m.vga().dac();
    m.memory().read_block(run.program->globals.buffer_seg, 64'000, rec.buffer_target);
    m.memory().read_block(run.program->globals.buffer_seg, 64'768, rec.buffer_current);
    return rec;
  }();
  return r;
}

// The colour map's DAC values, from the file's blue, green, red bytes.
std::array<uint8_t, 768> target_palette() {
  std::array<uint8_t, 768> dac{};
  const auto& map = resource().colour_map;
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) dac[3 * e + c] = uint8_t(map[3 * e + 2 - c] >> 2);
  return dac;
}

bool shows_logo(const Picture& picture) {
  return std::find(picture.begin(), picture.end(), 255) != picture.end();
}

// The refreshes of the run: one on the black palette with the first frames drawn, the 64 fade-in steps, one
// more on the full palette, the 253 loop frames each on its own refresh, then the fade-out.
constexpr std::size_t k_first_loop_refresh = 66;
constexpr std::size_t k_first_fade_out_refresh = k_first_loop_refresh + k_loop_frames;

TEST(PolygonLogoTables, SineAndCosineAreTheNearestIntegers) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(sine_table[std::size_t(i)], scaled_sine(i)) << i;
    EXPECT_EQ(cosine_table[std::size_t(i)], scaled_cosine(i)) << i;
  }
  EXPECT_EQ(sine_table[64], 256);
  EXPECT_EQ(sine_table[32], 181);
  EXPECT_EQ(sine_table[192], -256);
  EXPECT_EQ(cosine_table[0], 256);
  EXPECT_EQ(cosine_table[128], -256);
}

TEST(PolygonLogoTransform, TurnsClockwiseShrinksAndStaysInItsBox) {
  PolygonLogoState s;
  for (int k = 0; k < k_loop_frames; ++k) {
    ASSERT_EQ(s.logo_angle, uint8_t(k));
    ASSERT_EQ(s.logo_zoom, 10 + 2 * k);
    transform_logo_points(s);
    const auto want = logo_points_in_frame(k);
    for (std::size_t i = 0; i < want.size(); ++i) {
      const ScreenPoint got = s.logo_screen_points[i];
      ASSERT_EQ(got.x, want[i].x) << "frame " << k << " point " << i;
      ASSERT_EQ(got.y, want[i].y) << "frame " << k << " point " << i;
      EXPECT_TRUE(got.x >= 81 && got.x <= 251 && got.y >= 41 && got.y <= 175)
          << "frame " << k << " point " << i << " at " << got.x << "," << got.y;
    }
    if (k == 0) {  // on its side, head (point 0, y 90) to the right at scale 256/266
      EXPECT_EQ(got_x_y(s, 0), std::make_pair(160 + 86, 100));
    }
    if (k == 64) {  // a quarter turn clockwise: head down, scale 256/394
      EXPECT_EQ(got_x_y(s, 0), std::make_pair(160, 100 + 58));
    }
  }
  EXPECT_EQ(s.logo_angle, 253);
  EXPECT_EQ(s.logo_zoom, 10 + 2 * 253);
}

TEST(PolygonLogoRun, ReadsThePictureAndLeavesTheStateTheNextStepExpects) {
  const LogoRecording& r = recording();
  EXPECT_EQ(r.position_after, k_resource_end);
  EXPECT_EQ(r.frames_drawn, k_loop_frames);
  // 256 page toggles in all: draw_seg is back at 0xA000, naming the page not on display.
  EXPECT_EQ(r.draw_seg_after, 0xA000);
  EXPECT_EQ(r.start_after, 16'000);
  EXPECT_EQ(r.dac_after, (std::array<uint8_t, 768>{}));
  EXPECT_EQ(r.graphics_mode_after & 0x03, 0) << "write mode 0";
  // The colour map's place in the general buffer holds the fade's target; the stepped palette ends black.
  EXPECT_EQ(r.buffer_target, target_palette());
  EXPECT_EQ(r.buffer_current, (std::array<uint8_t, 768>{}));
}

TEST(PolygonLogoRun, FadesInOnThePreDrawnPageWithoutTheLogo) {
  const LogoRecording& r = recording();
  ASSERT_GT(r.frames.size(), k_first_loop_refresh);
  const auto target = target_palette();
  // The page on display when the step began (page 0) holds the second frame drawn ahead, factor 65024.
  const Picture want = zoom_picture(65'024);
  for (std::size_t i = 0; i < k_first_loop_refresh; ++i) {
    const ScannedFrame& f = r.frames[i];
    ASSERT_EQ(f.start_address, 0) << "refresh " << i;
    ASSERT_EQ(f.picture, want) << "refresh " << i;
    ASSERT_FALSE(shows_logo(f.picture)) << "refresh " << i;
    const int step = int(std::min<std::size_t>(i, 64));  // refresh i shows fade step i
    for (std::size_t e = 0; e < 255; ++e)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(f.dac[3 * e + c], std::min<int>(target[3 * e + c], step))
            << "refresh " << i << " entry " << e;
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(f.dac[765 + c], 10) << "refresh " << i;
  }
}

// Each loop frame: the centred zoom at its factor, the logo at its angle and scale drawn over it in entry
// 255, and entry 255 at the grey the factor gives before the frame's zoom step.
TEST(PolygonLogoRun, EveryLoopFrameShowsTheZoomUnderTheTurningLogo) {
  const LogoRecording& r = recording();
  ASSERT_GE(r.frames.size(), k_first_fade_out_refresh);
  const auto target = target_palette();
  for (int k = 0; k < k_loop_frames; ++k) {
    const ScannedFrame& f = r.frames[k_first_loop_refresh + std::size_t(k)];
    const uint32_t factor = 64'768u - 256u * uint32_t(k);
    SCOPED_TRACE("loop frame " + std::to_string(k));
    ASSERT_EQ(f.start_address, k % 2 == 0 ? 16'000 : 0);
    for (std::size_t i = 0; i < 765; ++i) ASSERT_EQ(f.dac[i], target[i]) << "component " << i;
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(f.dac[765 + c], factor >> 11);

    const Picture zoom = zoom_picture(factor);
    const auto points = logo_points_in_frame(k);
    std::vector<std::array<Point, 3>> triangles;
    for (const auto& t : k_triangles)
      triangles.push_back({points[std::size_t(t[0])], points[std::size_t(t[1])], points[std::size_t(t[2])]});
    int logo_pixels = 0;
    for (int y = 0; y < k_rows; ++y) {
      for (int x = 0; x < k_width; ++x) {
        const uint8_t got = f.picture[std::size_t(y * k_width + x)];
        bool inside = false, near = false;  // well inside a triangle / within its spans' reach
        for (const auto& t : triangles) {
          const int top = std::min({t[0].y, t[1].y, t[2].y}), bottom = std::max({t[0].y, t[1].y, t[2].y});
          if (y < top || y >= bottom) continue;
          const auto extent = extent_on_row(t, y);
          if (!extent) continue;
          near = near || (x >= extent->first - 2 && x <= extent->second + 4);
          inside = inside || (x >= extent->first + 2 && x <= extent->second - 2);
        }
        if (got == 255) {
          ++logo_pixels;
          ASSERT_TRUE(near) << "logo pixel at " << x << "," << y << " away from every triangle";
        } else {
          ASSERT_EQ(got, zoom[std::size_t(y * k_width + x)]) << "at " << x << "," << y;
          ASSERT_FALSE(inside) << "picture pixel at " << x << "," << y << " inside the logo";
        }
      }
    }
    EXPECT_GT(logo_pixels, 0);
  }
}

TEST(PolygonLogoRun, FadesOutOnTheLastFrame) {
  const LogoRecording& r = recording();
  ASSERT_EQ(r.frames.size(), k_first_fade_out_refresh + 63)
      << "the last fade step is written after the last refresh";
  const auto target = target_palette();
  const Picture& last = r.frames[k_first_fade_out_refresh - 1].picture;
  for (std::size_t i = k_first_fade_out_refresh; i < r.frames.size(); ++i) {
    const ScannedFrame& f = r.frames[i];
    const int step = int(i - k_first_fade_out_refresh) + 1;
    ASSERT_EQ(f.start_address, 16'000) << "refresh " << i;
    ASSERT_EQ(f.picture, last) << "refresh " << i;
    for (std::size_t e = 0; e < 255; ++e)
      for (std::size_t c = 0; c < 3; ++c)
        ASSERT_EQ(f.dac[3 * e + c], std::max(0, target[3 * e + c] - step))
            << "refresh " << i << " entry " << e;
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(f.dac[765 + c], 0) << "refresh " << i;
  }
}

// ESC is read once per loop frame, after the frame is shown; never in the fades. A key that arrives at
// refresh 66 + k (where loop frame k is on screen) is seen by loop frame k + 1.
TEST(PolygonLogoEsc, EndsTheProgramAfterTheLoopFrameThatSeesIt) {
  struct Case {
    const char* what;
    std::size_t at_refresh;  // send the scan code at this refresh of the step (0: before it starts)
    uint8_t scan_code;
    int frames_drawn;
    bool ends_program;
  };
  const Case cases[] = {
      {"held from the start", 0, Keyboard::k_esc_make, 1, true},
      {"pressed during the fade-in", 30, Keyboard::k_esc_make, 1, true},
      {"pressed while loop frame 100 shows", k_first_loop_refresh + 100, Keyboard::k_esc_make, 102, true},
      {"pressed while loop frame 251 shows", k_first_loop_refresh + 251, Keyboard::k_esc_make, 253, true},
      {"pressed while the last loop frame shows", k_first_loop_refresh + 252, Keyboard::k_esc_make, 253,
       false},
      {"released ESC from the start", 0, Keyboard::k_esc_break, 253, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::StepRun run(k_resource_start);
    Machine& m = *run.machine;
    std::size_t refreshes = 0;
    if (c.at_refresh == 0) m.keyboard().send(c.scan_code);
    m.set_on_frame([&](const VgaFrame&) {
      if (refreshes++ == c.at_refresh && c.at_refresh != 0) m.keyboard().send(c.scan_code);
    });
    const std::optional<int> code = testing::exit_status_of([&] { run_polygon_logo(*run.program); });
    m.set_on_frame(nullptr);
    EXPECT_EQ(run.program->show->polygon_logo.frames_drawn, c.frames_drawn);
    EXPECT_EQ(code.has_value(), c.ends_program);
    if (c.ends_program) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
      EXPECT_EQ(m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
    } else {
      EXPECT_EQ(stream_position(*run.program), k_resource_end);
    }
  }
}
}  // namespace
}  // namespace zorvante
