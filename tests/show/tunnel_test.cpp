// The point-ring tunnel on a machine after a silent startup: its frames in both phases against the rings and
// texture of the data file, the pieces of a frame on small hand-made data, ESC, and what it leaves behind.
#include "show/effects_group/tunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/show/tunnel_exact.h"
#include "tests/support/test_data_file.h"
#include "tests/support/video_planes.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr uint32_t k_texture_at = 1'484'774;  // the tunnel's TGA: header, colour map, 256 x 256 texels
constexpr uint32_t k_rings_at = k_texture_at + 786 + 65'536;
constexpr uint32_t k_after_tunnel = k_rings_at + 65'024;

struct TunnelData {
  std::vector<uint8_t> colour_map;  // 768 bytes of blue, green, red
  std::vector<uint8_t> texels;      // row * 256 + column
  std::vector<uint8_t> rings;       // x, y pairs
};

const TunnelData& tunnel_data() {
  static const TunnelData data = [] {
    std::ifstream in(testing::real_data_file(), std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto at = [&](uint32_t offset, uint32_t size) {
      return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size);
    };
    return TunnelData{at(k_texture_at + 18, 768), at(k_texture_at + 786, 65'536), at(k_rings_at, 65'024)};
  }();
  return data;
}

int sine(int i) {
  return byte_sine_table[std::size_t(i & 255)];
}

using Grid = std::vector<std::vector<int>>;  // [row][column]

// The texture row of a ring after k advances (k >= 1): the depth plus the row steps of the k - 1 rings
// before it, 1150, 1140, 1130, ...
int ring_texture_row(int depth, int k) {
  const int rows = depth + 1150 * (k - 1) - 10 * (k - 1) * (k - 2) / 2;
  return (rows & 0xFFFF) >> 8;
}

// Tunnel frame f (from 0) as the rules define it: each point's ring parameters from the number of advances
// before it, then the sideways fill.
Grid expected_tunnel_cells(int f) {
  const TunnelData& d = tunnel_data();
  const int spin = (2 * f) & 255, depth = (-2561 * f) & 0xFFFF, phase_x = 3 * f, phase_y = 2 * f;
  std::array<int, 128> row{}, shade{}, offset_x{}, offset_y{};
  shade[0] = 140;
  offset_x[0] = offset_y[0] = f == 0 ? 0 : -20;  // what the previous frame's last advance left
  for (int k = 1; k <= 127; ++k) {
    row[std::size_t(k)] = ring_texture_row(depth, k);
    shade[std::size_t(k)] = (35'840 - 280 * k) >> 8;
    offset_x[std::size_t(k)] = (sine(phase_x + k - 1) >> 2) - (sine(phase_x + 126) >> 2) - 20;
    offset_y[std::size_t(k)] = (sine(phase_y + k - 1) >> 3) - (sine(phase_y + 126) >> 3) - 20;
  }
  Grid cells(101, std::vector<int>(160, 0));
  for (int i = 0; i < 32'512; ++i) {
    const std::size_t advances = std::size_t((i + spin) / 256);
    const int column = (i + spin) & 255;
    const int x = d.rings[std::size_t(2 * i)] + offset_x[advances];
    const int y = d.rings[std::size_t(2 * i + 1)] + offset_y[advances];
    if (x < 0 || x > 159 || y < 0 || y > 100) continue;
    const int texel = d.texels[std::size_t(row[advances] * 256 + column)];
    cells[std::size_t(y)][std::size_t(x)] = texel < shade[advances] ? 1 : texel - shade[advances];
  }
  // An empty cell of columns 0..79 takes the nearest non-empty cell to its right up to column 80; then an
  // empty cell of columns 50..159 the nearest non-empty one to its left down to column 49.
  for (int y = 0; y < 100; ++y) {
    auto& r = cells[std::size_t(y)];
    const std::vector<int> before = r;
    for (int x = 0; x < 80; ++x)
      for (int from = x; from <= 80 && r[std::size_t(x)] == 0; ++from)
        r[std::size_t(x)] = before[std::size_t(from)];
    const std::vector<int> middle = r;
    for (int x = 159; x >= 50; --x)
      for (int from = x; from >= 49 && r[std::size_t(x)] == 0; --from)
        r[std::size_t(x)] = middle[std::size_t(from)];
  }
  return cells;
}

// Disc frame g (from 0) of the second phase: the rings squashed and lifted by the wave, darkened by the lift,
// then blurred; the 85 blurred rows of the page in display rows 10..94.
Grid expected_disc_rows(int g) {
  const TunnelData& d = tunnel_data();
  const int frame = 200 + g;
  const int spin = (400 + g) & 255, depth = (-2561 * frame) & 0xFFFF;
  const int wave = ((400 - 23 * g) & 255) << 8;
  const int previous_wave = ((400 - 23 * (g - 1)) & 255) << 8;
  std::array<int, 128> row{}, offset_y{};
  // Before the first advance: what the frame before left, the tunnel's last frame for the first disc frame.
  row[0] = ring_texture_row((-2561 * (frame - 1)) & 0xFFFF, 127);
  offset_y[0] = g == 0 ? -20 : sine((previous_wave + 126 * 1300) >> 8 & 255) >> 5;
  for (int k = 1; k <= 127; ++k) {
    row[std::size_t(k)] = ring_texture_row(depth, k);
    offset_y[std::size_t(k)] = sine(((wave + (k - 1) * 1300) & 0xFFFF) >> 8) >> 5;
  }
  Grid cells(101, std::vector<int>(160, 0));
  for (int i = 0; i < 32'512; ++i) {
    const std::size_t advances = std::size_t((i + spin) / 256);
    const int column = (i + spin) & 255;
    const int x = d.rings[std::size_t(2 * i)] - 20;
    const int y = ((d.rings[std::size_t(2 * i + 1)] + 10) >> 1) + offset_y[advances];
    if (x < 0 || x > 159 || y < 0 || y > 100) continue;
    const int texel = d.texels[std::size_t(row[advances] * 256 + column)];
    const int v = ((texel - 1) & 255) - 4 * offset_y[advances];  // the outermost ring's shade, 1
    cells[std::size_t(y)][std::size_t(x)] = (v >= 0 && v <= 256) ? (v & 255) : 1;
  }
  const auto cell = [&](int y, int x) {
    return (y < 0 || x < 0 || x > 159) ? 0 : cells[std::size_t(y)][std::size_t(x)];
  };
  Grid shown(85, std::vector<int>(160, 0));
  for (int y = 0; y < 85; ++y)
    for (int x = 0; x < 160; ++x) {
      int sum = 0;
      for (int k = 1; k <= 4; ++k) sum += cell(y, x - k) + cell(y, x + k) + cell(y - k, x) + cell(y + k, x);
      shown[std::size_t(y)][std::size_t(x)] = sum >> 4;
    }
  return shown;
}

// The cells of a 160-wide, 4-scanline-a-row picture as the VGA scanned it out: cell (x, y) is pixels 2x and
// 2x + 1 of stored row y, shown on scanlines 4y..4y + 3. Every pixel has to agree with its cell.
::testing::AssertionResult frame_shows(const std::vector<uint8_t>& pixels, const Grid& cells, int first_row) {
  int wrong = 0;
  std::string first;
  for (int line = 0; line < 400; ++line) {
    const int row = line / 4 - first_row;
    for (int px = 0; px < 320; ++px) {
      const int want =
          (row >= 0 && row < int(cells.size())) ? cells[std::size_t(row)][std::size_t(px / 2)] : 0;
      const int got = pixels[std::size_t(line * 320 + px)];
      if (got != want && wrong++ == 0)
        first = "scanline " + std::to_string(line) + " pixel " + std::to_string(px) + ": " +
                std::to_string(got) + ", expected " + std::to_string(want);
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first;
}

// A silent startup over the data file with the stream where the tunnel begins, every scanned frame of the
// run kept by refresh number.
struct TunnelRun : ::testing::Test {
  TestRun run{MachineConfig{.gus_base = std::nullopt}, testing::real_data_file()};
  Machine& m = *run.machine;
  Program& p = *run.program;
  TunnelState& s = p.show->tunnel;
  GroupState& g = p.show->group;
  std::map<uint64_t, std::vector<uint8_t>> pixels;
  std::map<uint64_t, std::array<uint8_t, 768>> dacs;
  uint64_t first = 0;  // the refresh after the one the tunnel starts in

  void SetUp() override {
    run.type({k_key_return});
    startup(p);
    stream_seek(p, k_texture_at);
    wait_retrace_end(m);  // the tunnel's first frame then waits for the retrace of the next refresh
    first = m.vga().frames_scanned();
  }
  void keep(std::initializer_list<uint64_t> refreshes) {
    const std::vector<uint64_t> wanted(refreshes);
    m.set_on_frame([this, wanted](const VgaFrame& f) {
      for (const uint64_t r : wanted)
        if (f.number == first + r) {
          pixels[r].assign(f.pixels.begin(), f.pixels.end());
          dacs[r] = f.dac;
        }
    });
  }
};

// Tunnel frame f is shown in refresh first + 2 + f (drawn after the retrace of refresh first + f, shown from
// the retrace of the next); the 84-step fade starts at refresh first + 200, the disc frame g is shown in
// refresh first + 286 + g, and the last fade ends with the retrace of refresh first + 417.
constexpr uint64_t tunnel_refresh(int f) {
  return uint64_t(2 + f);
}
constexpr uint64_t disc_refresh(int g) {
  return uint64_t(286 + g);
}

TEST_F(TunnelRun, ShowsEveryRingPointWithItsTexelShadeAndBend) {
  // Spin 0 (advances on the data's ring boundaries), spin 2 after the first bend, spin 10, and the last
  // frame shown (the 200th is drawn but never shown).
  const std::array<int, 4> frames = {0, 1, 5, 198};
  keep({tunnel_refresh(0), tunnel_refresh(1), tunnel_refresh(5), tunnel_refresh(198), tunnel_refresh(199)});
  run_tunnel(p);
  const std::vector<uint8_t> expected_dac = [] {
    const Palette pal = palette_of(ColourMap(tunnel_data().colour_map.data(), 768));
    return std::vector<uint8_t>(pal.begin(), pal.end());
  }();
  for (const int f : frames) {
    SCOPED_TRACE("tunnel frame " + std::to_string(f));
    ASSERT_TRUE(pixels.count(tunnel_refresh(f)));
    EXPECT_TRUE(frame_shows(pixels[tunnel_refresh(f)], expected_tunnel_cells(f), 0));
    EXPECT_TRUE(std::equal(expected_dac.begin(), expected_dac.end(), dacs[tunnel_refresh(f)].begin()));
  }
  // The refresh after the last shown frame still shows it, under the first step of the fade.
  EXPECT_EQ(pixels[tunnel_refresh(199)], pixels[tunnel_refresh(198)]);
}

TEST_F(TunnelRun, ShowsTheBlurredDiscOnABlueRamp) {
  const std::array<int, 4> frames = {0, 1, 17, 48};  // 48: the last shown; the 50th is never shown
  keep({disc_refresh(0), disc_refresh(1), disc_refresh(17), disc_refresh(48)});
  run_tunnel(p);
  for (const int f : frames) {
    SCOPED_TRACE("disc frame " + std::to_string(f));
    ASSERT_TRUE(pixels.count(disc_refresh(f)));
    EXPECT_TRUE(frame_shows(pixels[disc_refresh(f)], expected_disc_rows(f), 10));
    for (int i : {0, 1, 7, 8, 100, 255}) EXPECT_EQ(dacs[disc_refresh(f)][std::size_t(3 * i)], i >> 3) << i;
    EXPECT_EQ(dacs[disc_refresh(f)][3 * 255 + 1], 255 >> 3);
    EXPECT_EQ(dacs[disc_refresh(f)][3 * 255 + 2], 255 >> 2);
  }
}

TEST_F(TunnelRun, EndsWithTheStreamPastItsDataAndTwoHundredRowsAgain) {
  const uint8_t toggle = g.page_toggle;
  uint64_t last = 0;
  m.set_on_frame([&](const VgaFrame& f) { last = f.number; });
  run_tunnel(p);
  EXPECT_EQ(stream_position(p), k_after_tunnel);
  EXPECT_EQ(m.vga().crtc(9), 1);
  EXPECT_EQ(p.globals.draw_seg, 0xA000);
  EXPECT_EQ(m.vga().frames_scanned(), first + 418);  // 200 + 84 + 50 + 84 retraces, the last one ended
  EXPECT_EQ(last, first + 417);
  EXPECT_EQ(g.page_toggle & 1, toggle & 1);  // 250 flips
  // The blue ramp after 84 lowerings by 3: blue 255 keeps 3, other components keep their value mod 3.
  const auto entry = [&](int i, int c) {
    return g.palette_buffer_a[std::size_t(k_colour_map_offset + 3 * i + c)];
  };
  EXPECT_EQ(entry(255, 0), 3);
  EXPECT_EQ(entry(255, 1), 127 % 3);
  EXPECT_EQ(entry(100, 0), 1);
  // The DAC shows the ramp after 83 lowerings: blue 255 - 249 = 6, shown as 1.
  EXPECT_EQ(m.vga().dac_entry(255), (std::array<uint8_t, 3>{0, 0, 1}));
  // Video memory holds the last two disc frames.
  EXPECT_FALSE(m.vga().all_planes_zero());
  EXPECT_EQ(s.tunnel_spin, uint8_t(400 + 50));
  EXPECT_EQ(s.tunnel_depth, uint16_t(-2561 * 250));
}

TEST(TunnelEsc, LeavesAtOnceInEitherPhase) {
  struct Case {
    const char* what;
    uint64_t at_refresh;  // after the tunnel's start; 0: held from the start
    uint16_t frames_drawn;
    bool second_phase;
  };
  const std::array<Case, 3> cases{{
      {"held from the start", 0, 1, false},
      {"pressed before frame 12 is drawn", 12, 13, false},
      {"pressed before the disc's frame 6 is drawn", 290, 7, true},
  }};
  for (const Case& c : cases) {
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
    const std::optional<int> code = testing::exit_status_of([&] { run_tunnel(p); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(p.show->group.frame_counter, c.frames_drawn);
    EXPECT_EQ(p.show->tunnel.tunnel_spin,
              c.second_phase ? uint8_t(400 + c.frames_drawn) : 2 * c.frames_drawn);
    EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
    EXPECT_EQ(m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
  }
}

// The pieces of a frame on hand-made rings and texture in the machine's memory.
struct TunnelPieces : ::testing::Test {
  TestRun run{MachineConfig{.gus_base = std::nullopt}};
  Machine& m = *run.machine;
  Program& p = *run.program;
  TunnelState& s = p.show->tunnel;
  uint16_t texture = 0, rings = 0;

  void SetUp() override {
    run.type({k_key_return});
    startup(p);
    texture = p.globals.buffer_seg;
    rings = uint16_t(texture + 0x1000);
    m.memory().fill(rings, 0, 65'024, 200);  // every point off the buffer
  }
  void point(int i, uint8_t x, uint8_t y) {
    m.memory().write8(rings, uint16_t(2 * i), x);
    m.memory().write8(rings, uint16_t(2 * i + 1), y);
  }
  void texel(int row, int column, uint8_t v) { m.memory().write8(texture, uint16_t(row * 256 + column), v); }
  uint8_t cell(int y, int x) const { return s.tunnel_row(y)[x]; }
};

TEST_F(TunnelPieces, ShadeBorrowGivesOneAndAnExactMatchIsFilledLikeAHole) {
  s.tunnel_spin = 0;
  s.ring_offset_x = 0;
  s.ring_offset_y = 0;
  texel(0, 0, 100);  // below the innermost shade, 140
  texel(0, 1, 140);
  texel(0, 2, 141);
  point(0, 60, 7);
  point(1, 61, 7);
  point(2, 62, 8);
  build_ring_shifts(s, byte_sine_table);
  plot_tunnel_rings(p, s);
  EXPECT_EQ(cell(7, 60), 1);
  EXPECT_EQ(cell(7, 61), 0);
  EXPECT_EQ(cell(8, 62), 1);
  fill_tunnel_gaps(s);
  for (int x : {0, 59, 61, 62, 159}) EXPECT_EQ(cell(7, x), 1) << x;
  EXPECT_EQ(s.ring_shade, 280);  // 127 advances of 280 from 35,840
}

TEST_F(TunnelPieces, SpinShiftsTheAdvancesOffTheDataRings) {
  // With spin 10 the first advance comes after 246 points and the last 10 points have had all 127: texture
  // row of the 127th ring row value, offsets -20, -20.
  s.tunnel_spin = 10;
  s.tunnel_depth = 0x1234;
  s.ring_offset_x = 5;  // left by a previous frame
  s.ring_offset_y = 3;
  const int last_row = ring_texture_row(0x1234, 127);
  point(245, 40, 40);  // before the first advance: column 255, row 0, shade 140, the previous offsets
  texel(0, 255, 150);
  point(246, 40, 41);  // after it: column 0, row 0x12, shade 138
  texel(0x12, 0, 150);
  point(32'511, 120, 90);  // the last point: column 9
  texel(last_row, 9, 150);
  build_ring_shifts(s, byte_sine_table);
  const int y1 = 41 + (sine(0) >> 3) - (sine(126) >> 3) - 20,
            x1 = 40 + (sine(0) >> 2) - (sine(126) >> 2) - 20;
  plot_tunnel_rings(p, s);
  EXPECT_EQ(cell(43, 45), 10);
  EXPECT_EQ(cell(y1, x1), 150 - 138);
  EXPECT_EQ(cell(70, 100), 150 - 1);
  EXPECT_EQ(s.ring_offset_x, -20);
  EXPECT_EQ(s.ring_offset_y, -20);
  EXPECT_EQ(s.ring_texel_row, last_row);
}

TEST_F(TunnelPieces, BlockReadPlottingMatchesReadingEveryPointAndTexelAlone) {
  // Points scattered on and off the buffer and a scrambled texture, at a few spins, depths, shifts and
  // offsets left by a frame before, through both plots of either phase.
  std::mt19937 random(5);
  for (int i = 0; i < k_tunnel_points; ++i) point(i, uint8_t(random() % 200), uint8_t(random() % 240));
  for (int row = 0; row < 256; ++row)
    for (int column = 0; column < 256; ++column) texel(row, column, uint8_t(random()));
  using Plot = void (*)(Program&, TunnelState&);
  struct Pair {
    const char* name;
    Plot fast, exact;
  };
  struct Case {
    uint8_t spin;
    uint16_t depth;
    uint8_t phase_x, phase_y;
    int16_t offset_x, offset_y;
    uint16_t shade;
  };
  for (const Pair& plot : {Pair{"tunnel", plot_tunnel_rings, plot_tunnel_rings_exact},
                           Pair{"disc", plot_disc_rings, plot_disc_rings_exact}}) {
    for (const Case& c :
         {Case{0, 0, 0, 0, 3, -2, 0x8C00}, Case{10, 0x1234, 64, 200, -20, -20, 0x0118},
          Case{255, 0xFF00, 128, 3, 3, 7, 0x3000}, Case{77, 0x0101, 9, 250, -120, 90, 0xFF00}}) {
      SCOPED_TRACE(std::string(plot.name) + ", spin " + std::to_string(c.spin));
      clear_tunnel_rows(s);
      s.tunnel_spin = c.spin;
      s.tunnel_depth = c.depth;
      s.shift_phase_x = c.phase_x;
      s.shift_phase_y = c.phase_y;
      s.ring_offset_x = c.offset_x;
      s.ring_offset_y = c.offset_y;
      s.ring_shade = c.shade;
      s.ring_texel_row = uint8_t(c.depth);
      build_ring_shifts(s, byte_sine_table);
      TunnelState exact = s;
      plot.fast(p, s);
      plot.exact(p, exact);
      EXPECT_TRUE(s.buffer_memory == exact.buffer_memory);
      EXPECT_EQ(s.ring_shade, exact.ring_shade);
      EXPECT_EQ(s.ring_texel_row, exact.ring_texel_row);
      EXPECT_EQ(s.ring_offset_x, exact.ring_offset_x);
      EXPECT_EQ(s.ring_offset_y, exact.ring_offset_y);
    }
  }
}

TEST_F(TunnelPieces, RowOneHundredTakesPointsButIsNeverShownNorCleared) {
  texel(0, 0, 150);
  point(0, 30, 100);
  point(1, 30, 101);  // past the buffer: dropped
  plot_tunnel_rings(p, s);
  EXPECT_EQ(cell(100, 30), 10);
  clear_tunnel_rows(s);
  EXPECT_EQ(cell(100, 30), 10);
  show_tunnel_buffer(p, s, 0xA000);
  EXPECT_TRUE(m.vga().all_planes_zero());  // rows 0..99 are empty, row 100 is not shown
}

TEST_F(TunnelPieces, GapFillRunsRightToLeftOnTheLeftAndLeftToRightOnTheRight) {
  struct Case {
    int column;
    int filled_from, filled_to;  // the run of cells that ends up with the value
  };
  for (const Case c : {Case{60, 0, 159}, Case{20, 0, 20}, Case{80, 0, 159}, Case{100, 100, 159},
                       Case{50, 0, 159}, Case{49, 0, 159}, Case{48, 0, 48}}) {
    SCOPED_TRACE(c.column);
    clear_tunnel_rows(s);
    s.tunnel_row(3)[c.column] = 77;
    fill_tunnel_gaps(s);
    for (int x = 0; x < 160; ++x)
      EXPECT_EQ(cell(3, x), (x >= c.filled_from && x <= c.filled_to) ? 77 : 0) << x;
    EXPECT_EQ(cell(2, 0), 0);
  }
}

TEST_F(TunnelPieces, GapFillSixteenAtATimeMatchesCellByCell) {
  // Rows from nearly empty to nearly full, with cells on the pass boundaries (49, 50, 79, 80) and the row
  // ends, through both rules; row 100 and the guard rows carry bytes the fill must leave alone.
  std::mt19937 random(11);
  for (const unsigned one_in : {2u, 5u, 17u, 60u, 200u}) {
    SCOPED_TRACE(one_in);
    for (int y = -k_tunnel_guard_rows; y <= 100; ++y)
      for (int x = 0; x < 160; ++x)
        s.tunnel_row(y)[x] = random() % one_in == 0 ? uint8_t(1 + random() % 255) : uint8_t{0};
    for (const int x : {0, 15, 16, 48, 49, 50, 64, 79, 80, 81, 143, 144, 145, 159})
      s.tunnel_row(int(random() % 100))[x] = 9;
    TunnelState exact = s;
    fill_tunnel_gaps(s);
    fill_tunnel_gaps_exact(exact);
    EXPECT_TRUE(s.buffer_memory == exact.buffer_memory);
  }
}

TEST_F(TunnelPieces, DiscPointsAreSquashedLiftedAndDarkened) {
  s.tunnel_spin = 0;
  s.ring_offset_y = 7;    // left by the previous frame, used before the first advance
  s.ring_shade = 0x0118;  // as the tunnel leaves it: 1
  s.ring_texel_row = 9;
  texel(9, 0, 20);  // (20 - 1) - 28 is negative: 1
  texel(9, 1, 0);   // (0 - 1) mod 256 - 28 = 227
  texel(9, 2, 200);
  point(0, 30, 30);  // row (40 >> 1) + 7
  point(1, 31, 30);
  point(2, 19, 30);    // column -1: dropped
  point(3, 179, 187);  // column 159, row (197 >> 1) + 7 = 105: dropped
  plot_disc_rings(p, s);
  EXPECT_EQ(cell(27, 10), 1);
  EXPECT_EQ(cell(27, 11), 227);
  for (int y = 0; y < 101; ++y) EXPECT_EQ(cell(y, 159), 0);
}

TEST_F(TunnelPieces, BlurAveragesSixteenNeighboursAndNothingWrapsRoundARow) {
  clear_tunnel_rows(s);
  s.tunnel_row(5)[159] = 160;  // its right-hand neighbours are the zero columns of its own row
  s.tunnel_row(0)[1] = 240;    // its upper neighbours lie above the buffer
  clear_video_memory(m);
  show_blurred_disc(p, s, 0xA3E8);
  const auto shown = [&](int y, int x) {
    const uint16_t n = uint16_t(160 * y + x);
    const int plane = (n & 1) ? 2 : 0;  // the cell's first pixel
    const uint8_t a = m.vga().plane_byte(plane, uint16_t(16'000 + 800 + (n >> 1)));
    EXPECT_EQ(m.vga().plane_byte(plane + 1, uint16_t(16'000 + 800 + (n >> 1))), a);
    return int(a);
  };
  std::map<std::pair<int, int>, int> want;
  for (int k = 1; k <= 4; ++k) {
    want[{5, 159 - k}] += 10;
    if (5 - k >= 0) want[{5 - k, 159}] += 10;
    want[{5 + k, 159}] += 10;
    if (1 - k >= 0) want[{0, 1 - k}] += 15;
    want[{0, 1 + k}] += 15;
    want[{k, 1}] += 15;
  }
  for (int y = 0; y < 85; ++y)
    for (int x = 0; x < 160; ++x) {
      const auto it = want.find({y, x});
      ASSERT_EQ(shown(y, x), it == want.end() ? 0 : it->second) << x << ", " << y;
    }
}

TEST_F(TunnelPieces, RowByRowShowingLeavesThePlanesAndTheMapMaskAsPixelByPixel) {
  // A buffer of scrambled cells (row 100 and the guard rows too), on a page of other bytes.
  for (int y = 0; y <= 100; ++y)
    for (int x = 0; x < 160; ++x) s.tunnel_row(y)[x] = uint8_t((y * 161 + x * 37) ^ (x >> 3));
  using Show = void (*)(Program&, const TunnelState&, uint16_t);
  struct Case {
    const char* name;
    Show fast, exact;
    uint16_t page;
  };
  using testing::show_blurred_disc_exact;
  using testing::show_tunnel_buffer_exact;
  for (const Case& c : {Case{"tunnel, page 0", show_tunnel_buffer, show_tunnel_buffer_exact, 0xA000},
                        Case{"tunnel, page 1", show_tunnel_buffer, show_tunnel_buffer_exact, 0xA3E8},
                        Case{"disc, page 1", show_blurred_disc, show_blurred_disc_exact, 0xA3E8}}) {
    std::array<std::vector<uint8_t>, 2> planes;
    std::array<uint8_t, 2> mask{};
    for (int which = 0; which < 2; ++which) {
      set_plane_mask(m, 0x0F);
      m.memory().fill(0xA000, 0, 0x10000, 0x5A);
      (which == 0 ? c.fast : c.exact)(p, s, c.page);
      planes[std::size_t(which)] = testing::video_planes(m.vga());
      mask[std::size_t(which)] = m.vga().sequencer(2);
    }
    EXPECT_TRUE(planes[0] == planes[1]) << c.name;
    EXPECT_EQ(mask[0], mask[1]) << c.name;
  }
}

}  // namespace
}  // namespace zorvante
