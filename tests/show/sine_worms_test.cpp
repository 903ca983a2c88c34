// The sine worms on a machine after a silent startup, with the builder's data: every frame they put on screen
// against a walk of the worms worked out here from the rules, the state they leave, and ESC.
#include "show/effects_group/sine_worms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "display/display.h"
#include "program/resource_stream.h"
#include "session/picture.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/show/sine_worms_exact.h"
#include "tests/support/test_data_file.h"
#include "tests/support/video_planes.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr uint32_t k_block_image_position = 950'759;
constexpr uint32_t k_next_resource_position = 953'305;
constexpr int k_frames = 301;
constexpr int k_width = 320;
constexpr int k_rows = 200;

using Picture = std::vector<uint8_t>;  // 320 x 200 palette indices

// The 44x40 pixels behind the picture's header and colour map, from the file itself.
std::vector<uint8_t> block_pixels() {
  std::ifstream in(testing::real_data_file(), std::ios::binary);
  in.seekg(k_block_image_position + 786);
  std::vector<uint8_t> pixels(44 * 40);
  in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
  EXPECT_TRUE(in) << "the data file is short";
  return pixels;
}

struct Point {
  int x, y, colour;
  bool crossed;  // the first plotted step and the second-to-last step get a cross
};

// The points worm k plots in frame f, in order, from the phases in closed form: every phase word moves by a
// fixed amount per frame, per worm or per step, so its value at any step is its start plus multiples of its
// increments. `drift_x0` and `drift_y0` are the drift phases the part starts with.
std::vector<Point> walk_worm(int f, int k, uint16_t drift_x0 = 16'384, uint16_t drift_y0 = 0) {
  static constexpr std::array<long, 16> per_frame = {1936, 1756, 1776, 1986, 1597, 1743, 1712, 1837,
                                                     1856, 1756, 1956, 1776, 1857, 1067, 1867, 1767};
  static constexpr std::array<long, 16> per_step = {1546, 676,  1256, 676,  446,  646, 856, 576,
                                                    1000, 1676, 756,  1676, 1256, 676, 956, 1676};
  const auto s = [](long phase) { return int(byte_sine_table[std::size_t((phase & 0xFFFF) >> 8)]); };
  const long worms_before = 8L * f + k;
  const long drift_x = drift_x0 + 8'172L * worms_before, drift_y = drift_y0 + 8'172L * worms_before;
  const std::size_t wx = std::size_t(k), wy = std::size_t(k + 8);
  std::vector<Point> points;
  int x = 160 * 128, y = 100 * 128, shade = 0x8000;
  for (int j = 0; j < 120; ++j) {
    const long steps_before = 120L * k + j;
    const int sx = s(per_frame[wx] * f + per_step[wx] * steps_before) / 2;
    const int sy = s(per_frame[wy] * f + per_step[wy] * steps_before) / 2;
    x = (x + s(drift_x) - 190 + sx) & 0xFFFF;
    y = (y + s(drift_y) + sy) & 0xFFFF;
    shade += sx + s(drift_y) + 200;
    if (y < 190) x = 400 * 128;
    y = (y - 190) & 0xFFFF;
    if (j < 10) continue;
    const Point pt{x / 128, y / 128, ((shade & 0xFFFF) / 256 - 90) & 0xFF, j == 10 || j == 118};
    if (pt.x <= 319 && pt.y <= 199) points.push_back(pt);
  }
  return points;
}

// The cross: 100 more, at most 255, on the pixels right, left, below, above and at the point, by linear index
// (so a row's ends reach into the next and the previous row); pixels off the page are left out.
void add_cross(Picture& page, const Point& pt) {
  for (const int d : {1, -1, k_width, -k_width, 0}) {
    const int n = pt.y * k_width + pt.x + d;
    if (n < 0 || n >= k_width * k_rows) continue;
    page[std::size_t(n)] = uint8_t(std::min(255, page[std::size_t(n)] + 100));
  }
}

// Frame f as drawn: the picture at half its values, then the eight worms.
Picture expected_frame(int f, const std::vector<uint8_t>& block) {
  Picture page(k_width * k_rows, 0);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 44; ++c)
      page[std::size_t((83 + r) * k_width + 140 + c)] = uint8_t(block[std::size_t(r * 44 + c)] >> 1);
  for (int k = 0; k < 8; ++k)
    for (const Point& pt : walk_worm(f, k)) {
      page[std::size_t(pt.y * k_width + pt.x)] = uint8_t(pt.colour);
      if (pt.crossed) add_cross(page, pt);
    }
  return page;
}

struct ScannedFrame {
  uint16_t start_address;
  uint16_t frame_counter;  // frames finished when the refresh ended
  Picture picture;         // the 200 rows, one scanline of each doubled pair
  std::array<uint8_t, 768> dac;
  bool beyond_pages_zero;  // video memory behind the two pages
};

struct WormsRecording {
  std::vector<ScannedFrame> frames;
  uint32_t position_after = 0;
  uint8_t page_toggle_after = 0;
  uint16_t frame_counter_after = 0;
  uint16_t draw_seg_after = 0;
  bool video_memory_zero_after = false;
  std::array<uint8_t, 768> dac_after{};
  bool palette_buffers_untouched = false;
  std::array<uint16_t, 16> worm_phases_after{};
  uint16_t drift_x_after = 0, drift_y_after = 0;
};

bool beyond_pages_zero(Machine& m) {
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t offset = 2 * k_page_bytes; offset < 0x10000; ++offset)
      if (m.vga().plane_byte(plane, uint16_t(offset)) != 0) return false;
  return true;
}

// A silent startup, the stream moved to the worms' picture, then the worms with every refresh scanned out.
const WormsRecording& recording() {
  static const WormsRecording r = [] {
    WormsRecording rec;
    testing::StepRun run(k_block_image_position);
    Machine& m = *run.machine;
    Program& p = *run.program;
    GroupState& g = p.show->group;
    for (std::size_t i = 0; i < k_palette_buffer_bytes; ++i) {
      g.palette_buffer_a[i] = uint8_t(i * 3);
      g.palette_buffer_b[i] = uint8_t(i * 5 + 1);
    }
    const auto a_before = g.palette_buffer_a, b_before = g.palette_buffer_b;
    m.set_on_frame([&](const VgaFrame& f) {
      ScannedFrame s{m.vga().start_address(), g.frame_counter, Picture(k_width * k_rows), f.dac,
                     beyond_pages_zero(m)};
      copy_picture(f, s.picture);
      rec.frames.push_back(std::move(s));
    });
    run_sine_worms(p);
    m.set_on_frame(nullptr);
    rec.position_after = stream_position(p);
    rec.page_toggle_after = g.page_toggle;
    rec.frame_counter_after = g.frame_counter;
    rec.draw_seg_after = p.globals.draw_seg;
    rec.video_memory_zero_after = m.vga().all_planes_zero();
    rec.dac_after = m.vga().dac();
    rec.palette_buffers_untouched = g.palette_buffer_a == a_before && g.palette_buffer_b == b_before;
    rec.worm_phases_after = p.show->sine_worms.worm_phases;
    rec.drift_x_after = p.show->sine_worms.drift_phase_x;
    rec.drift_y_after = p.show->sine_worms.drift_phase_y;
    return rec;
  }();
  return r;
}

// Entry i: red and green i >> 3, blue i >> 2.
std::array<uint8_t, 768> blue_ramp() {
  std::array<uint8_t, 768> dac{};
  for (std::size_t i = 0; i < 256; ++i) {
    dac[3 * i] = dac[3 * i + 1] = uint8_t(i >> 3);
    dac[3 * i + 2] = uint8_t(i >> 2);
  }
  return dac;
}

// The walk above against the first frame's documented figures, so the comparisons below rest on it.
TEST(SineWormsWalk, FirstFrameFigures) {
  const std::vector<Point> first = walk_worm(0, 0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].x, 174);
  EXPECT_EQ(first[0].y, 102);
  EXPECT_EQ(first[0].colour, 56);
  EXPECT_TRUE(first[0].crossed);
  for (const int k : {0, 1, 3, 4, 5, 7}) EXPECT_EQ(walk_worm(0, k).size(), 110u) << "worm " << k;
  EXPECT_EQ(walk_worm(0, 6).size(), 83u);  // reaches the top edge and leaves the screen
}

// Refresh 0 comes while the part shows the page it found; refresh i shows frame i - 1, on page 1 for odd i.
// Frame 300, the last drawn, is never shown.
TEST(SineWorms, ShowsEveryFrameOnTheRefreshAfterItIsDrawn) {
  const WormsRecording& r = recording();
  const std::vector<uint8_t> block = block_pixels();
  ASSERT_EQ(r.frames.size(), std::size_t(k_frames));
  EXPECT_EQ(r.frames[0].start_address, 0);
  EXPECT_TRUE(
      std::all_of(r.frames[0].picture.begin(), r.frames[0].picture.end(), [](uint8_t v) { return v == 0; }));
  const auto ramp = blue_ramp();
  for (int i = 0; i < k_frames; ++i) {
    const ScannedFrame& s = r.frames[std::size_t(i)];
    ASSERT_EQ(s.dac, ramp) << "refresh " << i;
    ASSERT_TRUE(s.beyond_pages_zero) << "refresh " << i;  // crosses on rows 0 and 199 stay inside their page
    if (i == 0) continue;
    ASSERT_EQ(s.start_address, (i % 2) ? 16'000 : 0) << "refresh " << i;
    const Picture want = expected_frame(i - 1, block);
    for (std::size_t n = 0; n < want.size(); ++n)
      ASSERT_EQ(s.picture[n], want[n])
          << "frame " << i - 1 << " pixel (" << n % k_width << ", " << n / k_width << ")";
  }
}

TEST(SineWorms, LeavesClearedMemoryTheRampAndTheStreamOnTheNextPicture) {
  const WormsRecording& r = recording();
  EXPECT_EQ(r.position_after, k_next_resource_position);
  EXPECT_EQ(r.frame_counter_after, 301);
  EXPECT_EQ(r.page_toggle_after, 1);  // 301 flips from 0
  EXPECT_EQ(r.draw_seg_after, 0xA000);
  EXPECT_TRUE(r.video_memory_zero_after);
  EXPECT_EQ(r.dac_after, blue_ramp());
  EXPECT_TRUE(r.palette_buffers_untouched);
  // The phases carry on: 301 frames of their increments, the drift 8 worms a frame.
  EXPECT_EQ(r.worm_phases_after[0], uint16_t(301 * 1936));
  EXPECT_EQ(r.worm_phases_after[13], uint16_t(301 * 1067));
  EXPECT_EQ(r.drift_x_after, uint16_t(16'384 + 301 * 8 * 8'172));
  EXPECT_EQ(r.drift_y_after, uint16_t(301 * 8 * 8'172));
}

// With an odd page_toggle the pages swap roles: the first frame goes to page 0.
TEST(SineWorms, WorksFromEitherPageParity) {
  testing::StepRun run(k_block_image_position);
  Machine& m = *run.machine;
  Program& p = *run.program;
  p.show->group.page_toggle = 7;
  std::vector<std::pair<uint16_t, Picture>> shown;
  m.set_on_frame([&](const VgaFrame& f) {
    if (shown.size() >= 3) return;
    Picture pic(k_width * k_rows);
    copy_picture(f, pic);
    shown.emplace_back(m.vga().start_address(), std::move(pic));
  });
  run_sine_worms(p);
  m.set_on_frame(nullptr);
  const std::vector<uint8_t> block = block_pixels();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].first, 16'000);
  EXPECT_EQ(shown[1].first, 0);
  EXPECT_EQ(shown[2].first, 16'000);
  EXPECT_EQ(shown[1].second, expected_frame(0, block));
  EXPECT_EQ(shown[2].second, expected_frame(1, block));
  EXPECT_EQ(p.show->group.page_toggle, 6);
  EXPECT_TRUE(m.vga().all_planes_zero());
}

// The picture written a plane row at a time against pixel by pixel, over random pixels (odd and even, so the
// halving shows) on a page of other bytes, on both pages.
TEST(SineWorms, BlockImageByPlaneRowsMatchesPixelByPixel) {
  std::array<std::vector<uint8_t>, 2> planes;
  std::array<uint8_t, 2> mask{};
  for (int which = 0; which < 2; ++which) {
    TestRun run{MachineConfig{.gus_base = std::nullopt}};
    run.type({k_key_return});
    Program& p = *run.program;
    startup(p);
    Machine& m = p.machine;
    std::mt19937 random(4);
    for (uint32_t a = 0; a < 0x10000; ++a)
      m.memory().write8(p.globals.buffer_seg, uint16_t(a), uint8_t(random()));
    set_plane_mask(m, 0x0F);
    m.memory().fill(0xA000, 0, 0x10000, 0x5A);
    const auto draw = which == 0 ? &draw_block_image : &draw_block_image_exact;
    draw(m, p.globals.buffer_seg, 0xA000);
    draw(m, p.globals.buffer_seg, 0xA3E8);
    planes[std::size_t(which)] = testing::video_planes(m.vga());
    mask[std::size_t(which)] = m.vga().sequencer(2);
  }
  EXPECT_TRUE(planes[0] == planes[1]);
  EXPECT_EQ(mask[0], mask[1]);
}

// The worms held back by plane against put pixel by pixel, from random phases (worms that leave at the top
// edge or the sides among them) over a page of random bytes that the crosses add to, on both pages: the
// planes, the plane mask and read map select left, and the phases moved on.
TEST(SineWorms, WormsBatchedByPlaneMatchPixelByPixel) {
  Machine fast, exact;
  for (Machine* m : {&fast, &exact}) m->bios().set_video_mode(Bios::k_mode_13h);
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 random(seed);
    SineWormsState start;
    for (uint16_t& phase : start.worm_phases) phase = uint16_t(random());
    start.worm_step_phases = start.worm_phases;
    start.drift_phase_x = uint16_t(random());
    start.drift_phase_y = uint16_t(random());
    const uint16_t page = seed % 2 ? 0xA000 : 0xA3E8;
    std::array<SineWormsState, 2> after{start, start};
    for (Machine* m : {&fast, &exact}) {
      std::mt19937 bytes(seed);
      set_unchained_mode(*m);
      for (uint8_t plane = 0; plane < 4; ++plane) {
        set_plane_mask(*m, uint8_t(1u << plane));
        for (uint32_t a = 0; a < 0x10000; ++a) m->memory().write8(0xA000, uint16_t(a), uint8_t(bytes()));
      }
    }
    draw_worms(fast, after[0], page);
    testing::draw_worms_exact(exact, after[1], page);
    bool planes_same = true;
    for (int plane = 0; plane < 4; ++plane)
      for (uint32_t a = 0; a < 0x10000 && planes_same; ++a)
        planes_same = fast.vga().plane_byte(plane, uint16_t(a)) == exact.vga().plane_byte(plane, uint16_t(a));
    EXPECT_TRUE(planes_same) << "seed " << seed;
    EXPECT_EQ(fast.vga().sequencer(2), exact.vga().sequencer(2)) << "seed " << seed;
    EXPECT_EQ(fast.vga().graphics(4), exact.vga().graphics(4)) << "seed " << seed;
    EXPECT_EQ(after[0].worm_step_phases, after[1].worm_step_phases) << "seed " << seed;
    EXPECT_EQ(after[0].drift_phase_x, after[1].drift_phase_x) << "seed " << seed;
    EXPECT_EQ(after[0].drift_phase_y, after[1].drift_phase_y) << "seed " << seed;
  }
}

// ESC is read once per frame after the drawing, on every frame but the last; the part leaves only once the
// key is let go. The key goes down at the refresh after `seen_by_frame` - 1 frames were drawn.
TEST(SineWormsEsc, LeavesAfterTheKeyIsReleased) {
  struct Case {
    const char* what;
    uint16_t seen_by_frame;
    int held_refreshes;  // refreshes until the release; -1: never released
    bool ends_program;
  };
  const Case cases[] = {
      {"tapped in frame 10", 10, 1, true},
      {"held through 5 refreshes from frame 10", 10, 5, true},
      {"held through 40 refreshes from frame 299", 299, 40, true},
      {"pressed for the last frame, which does not look", 300, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::StepRun run(k_block_image_position);
    Machine& m = *run.machine;
    Program& p = *run.program;
    int refreshes = 0, pressed_at = -1;
    m.set_on_frame([&](const VgaFrame&) {
      ++refreshes;
      if (pressed_at < 0 && p.show->group.frame_counter == c.seen_by_frame) {
        m.keyboard().send(Keyboard::k_esc_make);
        pressed_at = refreshes;
      } else if (pressed_at >= 0 && refreshes == pressed_at + c.held_refreshes) {
        m.keyboard().send(0x81);  // the release of ESC
      }
    });
    const std::optional<int> code = testing::exit_status_of([&] { run_sine_worms(p); });
    m.set_on_frame(nullptr);
    ASSERT_EQ(code.has_value(), c.ends_program);
    if (c.ends_program) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(p.show->group.frame_counter, c.seen_by_frame + 1);  // nothing more is drawn while it is held
      EXPECT_EQ(refreshes, pressed_at + c.held_refreshes);          // it leaves right after the release
      EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
      EXPECT_EQ(m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
    } else {
      EXPECT_EQ(p.show->group.frame_counter, 301);
      EXPECT_TRUE(m.vga().all_planes_zero());
      EXPECT_EQ(stream_position(p), k_next_resource_position);
    }
  }
}

}  // namespace
}  // namespace zorvante
