// The sine-warped texture band on a machine after a silent startup: its frames against the data file's
// texture and the warp's sums, what it leaves in video memory and the registers, and ESC.
#include "show/effects_group/texture_band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"
#include "tests/support/video_planes.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr uint32_t k_texture_at = 1'616'120;  // the last TGA of the stream: header, colour map, texels
constexpr uint32_t k_file_end = 1'682'442;

struct BandData {
  std::vector<uint8_t> colour_map;  // 768 bytes of blue, green, red
  std::vector<uint8_t> texels;      // row * 256 + column
};

const BandData& band_data() {
  static const BandData data = [] {
    std::ifstream in(testing::real_data_file(), std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return BandData{std::vector<uint8_t>(file.begin() + k_texture_at + 18, file.begin() + k_texture_at + 786),
                    std::vector<uint8_t>(file.begin() + k_texture_at + 786, file.begin() + k_file_end)};
  }();
  return data;
}

int sine(int phase_word) {
  return byte_sine_table[std::size_t((phase_word & 0xFFFF) >> 8)];
}

using Picture = std::vector<uint8_t>;  // 320 x 200, row by row

// Band frame f (from 0) as the warp defines it: the texture column of screen column x is the sum of the
// column steps before it plus the row's wobble, the texture row of band row y the sum of the row steps above
// it from row 50. Rows outside 50..169 are black.
Picture expected_band(int f, bool* wraps_round = nullptr) {
  const BandData& d = band_data();
  Picture picture(320 * 200, 0);
  int u = 0;
  for (int x = 0; x < 320; ++x) {
    const int v_phase = sine(2929 * f + 340 * x) * 64;
    int v = 0;
    for (int y = 0; y < 120; ++y) {
      const int wobble = sine(640 * f + 2 * x + 456 * y) >> 3;
      const int row = ((v & 0xFFFF) >> 8) + 50, column = ((u & 0xFFFF) >> 8) + wobble;
      if (column > 255 && wraps_round) *wraps_round = true;
      picture[std::size_t((50 + y) * 320 + x)] = d.texels[std::size_t((row & 255) * 256 + (column & 255))];
      v += 200 + sine(v_phase + 315 * y);
    }
    u += 80 + sine(903 * f + 205 * x);
  }
  return picture;
}

// The 200 rows of a page in Mode X, read straight from the planes.
Picture page_picture(Machine& m, uint16_t start) {
  Picture picture(320 * 200);
  for (int n = 0; n < 64'000; ++n)
    picture[std::size_t(n)] = m.vga().plane_byte(n & 3, uint16_t(start + n / 4));
  return picture;
}

// A scanned frame of 400 lines against a 200-row picture: each row shown twice.
::testing::AssertionResult frame_shows(const std::vector<uint8_t>& pixels, const Picture& want) {
  int wrong = 0;
  std::string first;
  for (int line = 0; line < 400; ++line)
    for (int x = 0; x < 320; ++x) {
      const int got = pixels[std::size_t(line * 320 + x)], expected = want[std::size_t(line / 2 * 320 + x)];
      if (got != expected && wrong++ == 0)
        first = "scanline " + std::to_string(line) + " pixel " + std::to_string(x) + ": " +
                std::to_string(got) + ", expected " + std::to_string(expected);
    }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
}

// A silent startup over the data file with the stream where the band begins, at the end of a retrace as the
// tunnel leaves it, with the tunnel's scan doubling and a foreign row offset in the CRTC.
struct BandRun : ::testing::Test {
  TestRun run{MachineConfig{.gus_base = std::nullopt}, testing::real_data_file()};
  Machine& m = *run.machine;
  Program& p = *run.program;
  GroupState& g = p.show->group;
  std::map<uint64_t, std::vector<uint8_t>> pixels;
  std::map<uint64_t, std::array<uint8_t, 768>> dacs;
  uint64_t first = 0;

  void SetUp() override {
    run.type({k_key_return});
    startup(p);
    stream_seek(p, k_texture_at);
    m.out8(k_crtc_index, 9);
    m.out8(k_crtc_data, 3);
    m.out8(k_crtc_index, 0x13);
    m.out8(k_crtc_data, 20);
    wait_retrace_end(m);
    first = m.vga().frames_scanned();
    m.set_on_frame([this](const VgaFrame& f) {
      const uint64_t r = f.number - first;
      if (r == 0 || r == 1 || r == 2 || r == 101 || r == 199 || r == 200) {
        pixels[r].assign(f.pixels.begin(), f.pixels.end());
        dacs[r] = f.dac;
      }
    });
  }
};

// Band frame f is drawn after the retrace of refresh first + f and shown in refresh first + 1 + f; the fade
// takes its first step in the retrace the last frame was drawn after.
constexpr uint64_t band_refresh(int f) {
  return uint64_t(1 + f);
}

TEST_F(BandRun, WarpsTheTextureIntoTheBandFrameByFrame) {
  run_texture_band(p);
  const Palette palette = palette_of(ColourMap(band_data().colour_map.data(), 768));
  bool wraps_round = false;
  for (const int f : {0, 1, 100, 198}) {
    SCOPED_TRACE("band frame " + std::to_string(f));
    ASSERT_TRUE(pixels.count(band_refresh(f)));
    EXPECT_TRUE(frame_shows(pixels[band_refresh(f)], expected_band(f, &wraps_round)));
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), dacs[band_refresh(f)].begin()));
  }
  EXPECT_TRUE(wraps_round);  // the cases above include texture columns taken modulo 256
  // Frame 0's first texel: column 0, band row 0 reads texture row 50, column S[0] >> 3 = 16.
  EXPECT_EQ(pixels[band_refresh(0)][100 * 320], band_data().texels[50 * 256 + 16]);
  // The first refresh shows the cleared page; the one after the last shown frame still shows it.
  EXPECT_TRUE(std::all_of(pixels[0].begin(), pixels[0].end(), [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(pixels[200], pixels[band_refresh(198)]);
}

TEST_F(BandRun, LeavesTheLastTwoFramesUnderANearlyBlackPalette) {
  const uint8_t toggle = g.page_toggle;
  run_texture_band(p);
  EXPECT_EQ(stream_position(p), k_file_end);
  EXPECT_EQ(m.vga().crtc(9), 1);
  EXPECT_EQ(m.vga().crtc(0x13), 40);
  EXPECT_EQ(p.globals.draw_seg, 0xA000);
  EXPECT_EQ(g.frame_counter, 200);
  EXPECT_EQ(m.vga().frames_scanned(), first + 283);  // 200 frames and the fade, whose first step shares one
  EXPECT_EQ(g.page_toggle & 1, toggle & 1);          // 200 flips
  const TextureBandState& s = p.show->texture_band;
  EXPECT_EQ(s.wobble_base, 62'464);  // 128,000 modulo 65,536
  EXPECT_EQ(s.warp_u_phase_base, uint16_t(903 * 199));
  EXPECT_EQ(s.warp_v_seed_base, uint16_t(2929 * 199));
  // The displayed page holds frame 198, the hidden one frame 199, never shown.
  const uint16_t shown = m.vga().start_address();
  EXPECT_EQ(page_picture(m, shown), expected_band(198));
  EXPECT_EQ(page_picture(m, uint16_t(16'000 - shown)), expected_band(199));
  // The colour map after 84 lowerings by 3; the DAC shows it after 83.
  const std::vector<uint8_t>& map = band_data().colour_map;
  for (std::size_t i = 0; i < 768; ++i) {
    int v = map[i];
    for (int step = 0; step < 83; ++step)
      if (v >= 3) v -= 3;
    const std::size_t dac = (i / 3) * 3 + (2 - i % 3);  // blue, green, red into red, green, blue
    EXPECT_EQ(m.vga().dac()[dac], v >> 2) << i;
    EXPECT_EQ(g.palette_buffer_a[k_colour_map_offset + i], v >= 3 ? v - 3 : v) << i;
  }
}

TEST(BandEsc, LeavesAtOnceAfterTheFrameItIsSeenIn) {
  struct Case {
    const char* what;
    uint64_t at_refresh;  // 0: held from the start
    uint16_t frames_drawn;
  };
  for (const Case c : {Case{"held from the start", 0, 1}, Case{"pressed before frame 50 is drawn", 50, 51}}) {
    SCOPED_TRACE(c.what);
    testing::StepRun run(k_texture_at);
    Machine& m = *run.machine;
    Program& p = *run.program;
    wait_retrace_end(m);
    const uint64_t first = m.vga().frames_scanned();
    if (c.at_refresh == 0) m.keyboard().send(Keyboard::k_esc_make);
    m.set_on_frame([&](const VgaFrame& f) {
      if (c.at_refresh != 0 && f.number == first + c.at_refresh) m.keyboard().send(Keyboard::k_esc_make);
    });
    const std::optional<int> code = testing::exit_status_of([&] { run_texture_band(p); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.show->group.frame_counter, c.frames_drawn);
    EXPECT_EQ(p.show->texture_band.wobble_base, uint16_t(640 * c.frames_drawn));
    EXPECT_EQ(m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
  }
}

TEST(BandDraw, PlaneByPlaneRowsLeaveThePageAsColumnByColumnPixels) {
  // The same scrambled texture and the same warp states (a first frame, one part way on, one where the phases
  // wrap, one with an odd wobble whose low byte carries at once) through both orders, over a page of other
  // bytes.
  struct Case {
    uint16_t u_phase, v_seed, wobble;
    uint16_t page;
  };
  for (const Case& c : {Case{0, 0, 0, 0xA000}, Case{uint16_t(903 * 37), uint16_t(2929 * 37), 640, 0xA3E8},
                        Case{0xFFF0, 0xFF00, 0xFFFE, 0xA000}, Case{0x1357, 0x8642, 0x7FFF, 0xA3E8}}) {
    std::array<std::vector<uint8_t>, 2> planes;
    std::array<uint8_t, 2> mask{};
    std::array<uint16_t, 2> wobble_after{};
    for (int which = 0; which < 2; ++which) {
      TestRun run{MachineConfig{.gus_base = std::nullopt}};
      Program& p = *run.program;
      Machine& m = *run.machine;
      run.type({k_key_return});
      startup(p);
      for (uint32_t n = 0; n < 0x10000; ++n)
        m.memory().write8(p.globals.buffer_seg, uint16_t(n), uint8_t((n * 2654435761u) >> 24));
      set_plane_mask(m, 0x0F);
      m.memory().fill(k_video_seg, 0, 0x10000, 0x5A);
      TextureBandState& s = p.show->texture_band;
      s.warp_u_phase_base = c.u_phase;
      s.warp_v_seed_base = c.v_seed;
      s.wobble_base = c.wobble;
      (which == 0 ? draw_texture_band : draw_texture_band_exact)(p, s, c.page);
      planes[std::size_t(which)] = testing::video_planes(m.vga());
      mask[std::size_t(which)] = m.vga().sequencer(2);
      wobble_after[std::size_t(which)] = s.wobble_base;
    }
    EXPECT_TRUE(planes[0] == planes[1]) << c.u_phase;
    EXPECT_EQ(mask[0], mask[1]);
    EXPECT_EQ(wobble_after[0], wobble_after[1]);
  }
}

}  // namespace
}  // namespace zorvante
