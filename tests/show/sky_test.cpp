// The sky over the ridge after a startup, over a sky block and texture of our own: every refresh's pixels,
// page and palette against the cell map, the ridge table and the caption's glyphs; when the ending starts
// (the 600-frame limit, the player's counters, the limit restarting an ending); ESC; what the step leaves;
// and, on the data file the build wrote, the cue reached by the player itself in sound mode.
#include "show/effects_group/sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/glyph_font.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/effects_group/group_state.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/show/synthetic_pictures.h"
#include "tests/support/test_data_file.h"
#include "tests/support/video_planes.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::k_key_space;
using testing::scrambled;
using testing::TestRun;

constexpr uint32_t k_block_at = 1'371'663;
constexpr uint32_t k_block_bytes = 32'863;
constexpr uint32_t k_texture_at = k_block_at + k_block_bytes;
constexpr uint32_t k_texture_bytes = 18 + 768 + 65'536;
constexpr uint32_t k_after_sky = k_texture_at + k_texture_bytes;  // the second module
constexpr uint32_t k_map_at = 322;
constexpr uint32_t k_ridge_at = 32'001;
constexpr int k_fade_refreshes = 83;  // the 84th upload of the fade is on the DAC, not yet scanned out
const std::string k_caption = "THE ANSWER LIES BEYOND";

// The block and texture a test runs over.
struct SkyData {
  std::vector<uint8_t> block = std::vector<uint8_t>(k_block_bytes);
  std::vector<uint8_t> colour_map = std::vector<uint8_t>(768);  // blue, green, red
  std::vector<uint8_t> texels = std::vector<uint8_t>(65'536);   // row * 256 + column

  uint16_t cell(int r, int c) const {
    const std::size_t at = k_map_at + std::size_t(320 * r + 2 * c);
    return uint16_t(block[at] | block[at + 1] << 8);
  }
  int ridge(int x) const { return block[k_ridge_at + std::size_t(x)]; }
};

void set_cell(SkyData& d, int r, int c, uint16_t value) {
  const std::size_t at = k_map_at + std::size_t(320 * r + 2 * c);
  d.block[at] = uint8_t(value);
  d.block[at + 1] = uint8_t(value >> 8);
}

// Cells that wrap (0xFFFF), carry from the column byte into the row byte, and holes (0) below row 60 away
// from the caption, some of them under the ridge. The ridge spans the whole range 106..170. The bytes the
// step does not use are filled too, so a table read from the wrong offset shows.
SkyData make_sky() {
  SkyData d;
  for (uint32_t i = 0; i < k_block_bytes; ++i) d.block[i] = scrambled(31, i);
  for (int r = 0; r < 90; ++r)
    for (int c = 0; c < 160; ++c) {
      uint16_t v = uint16_t(scrambled(32, uint32_t(r * 160 + c)) << 8 | scrambled(33, uint32_t(r * 160 + c)));
      if (v == 0) v = 0x0101;
      if (r >= 60 && (c % 5 == 2 || (r >= 84 && c < 40))) v = 0;
      set_cell(d, r, c, v);
    }
  set_cell(d, 0, 0, 0xFFFF);
  set_cell(d, 0, 1, 0x41FF);
  set_cell(d, 0, 2, 0x41FE);
  for (int x = 0; x < 320; ++x) d.block[k_ridge_at + std::size_t(x)] = uint8_t(106 + (x * 37) % 65);
  d.block[k_ridge_at + 5] = 106;
  d.block[k_ridge_at + 6] = 170;
  for (uint32_t i = 0; i < 768; ++i) d.colour_map[i] = scrambled(34, i);
  for (uint32_t i = 0; i < 65'536; ++i) d.texels[i] = scrambled(35, i);
  return d;
}

const SkyData& sky() {
  static const SkyData d = make_sky();
  return d;
}

// The test program file with our block and texture where the sky reads them.
class SkyProgramFile {
 public:
  SkyProgramFile() {
    std::vector<uint8_t> file = testing::make_test_program_file();
    static constexpr std::array<uint8_t, 18> k_header = {0, 1, 1, 0, 0, 0, 1, 24, 0,
                                                         0, 0, 0, 0, 1, 0, 1, 8,  0x20};
    auto at = std::copy(sky().block.begin(), sky().block.end(), file.begin() + k_block_at);
    at = std::copy(k_header.begin(), k_header.end(), at);
    at = std::copy(sky().colour_map.begin(), sky().colour_map.end(), at);
    std::copy(sky().texels.begin(), sky().texels.end(), at);
    const auto dir = std::filesystem::temp_directory_path() / ("zorvante-sky-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    path_ = dir / "sky.exe";
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  SkyProgramFile(const SkyProgramFile&) = delete;
  SkyProgramFile& operator=(const SkyProgramFile&) = delete;
  ~SkyProgramFile() {
    std::error_code ignored;
    std::filesystem::remove_all(path_.parent_path(), ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const SkyProgramFile& program_file() {
  static const SkyProgramFile file;
  return file;
}

// The caption's ink: pixel index 320 y + x to colour, drawn from byte 1600 of a page, glyph after glyph;
// where two glyphs touch, the later one's store is the one that stays.
using Ink = std::vector<std::pair<uint32_t, uint8_t>>;
Ink caption_ink(const GlyphFont& font) {
  std::map<uint32_t, uint8_t> ink;
  uint32_t dest = 1600;
  for (const char c : k_caption) {
    const Glyph& g = font.glyphs[glyph_index(uint8_t(c))];
    for (uint32_t plane = 0; plane < 4; ++plane)
      for (const GlyphStore& s : g.planes[plane]) {
        const uint32_t at = dest + s.offset;
        ink[(at / 80) * 320 + 4 * (at % 80) + plane] = s.value;
      }
    dest += g.advance;
  }
  return Ink(ink.begin(), ink.end());
}

// The page drawn in loop frame f (from 1): the cells at drift f - 1, holes black, the ridge over them, and
// the caption when that frame draws it.
std::vector<uint8_t> expected_page(const SkyData& d, int f, const Ink* caption) {
  std::vector<uint8_t> page(64'000, 0);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint16_t m = d.cell(y / 2, x / 2);
      if (m != 0) page[std::size_t(320 * y + x)] = d.texels[uint16_t(m + f - 1)];
    }
  for (int x = 0; x < 320; ++x) {
    const int w = d.ridge(x);
    page[std::size_t(320 * (w - 5) + x)] = 53;
    page[std::size_t(320 * (w - 4) + x)] = 49;
    page[std::size_t(320 * (w - 3) + x)] = 48;
  }
  if (caption != nullptr)
    for (const auto& [n, colour] : *caption) page[n] = colour;
  return page;
}

std::array<uint8_t, 768> dac_of(const std::vector<uint8_t>& map) {
  std::array<uint8_t, 768> dac{};
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) dac[3 * e + c] = uint8_t(map[3 * e + 2 - c] >> 2);
  return dac;
}

// A component after n lowerings of the fade: down by 3 while it is at least 3.
int lowered(int c, int n) {
  for (int i = 0; i < n && c >= 3; ++i) c -= 3;
  return c;
}

bool frame_equals(const VgaFrame& f, const std::vector<uint8_t>& page) {
  for (std::size_t y = 0; y < 200; ++y)
    for (std::size_t x = 0; x < 320; ++x) {
      const uint8_t v = page[320 * y + x];
      if (f.pixels[2 * y * 320 + x] != v || f.pixels[(2 * y + 1) * 320 + x] != v) return false;
    }
  return true;
}

bool is_white(const std::array<uint8_t, 768>& dac) {
  return std::all_of(dac.begin(), dac.end(), [](uint8_t v) { return v == 63; });
}

struct Refresh {
  uint16_t start_address;
  std::array<uint8_t, 768> dac;
  bool caption;  // every ink pixel of the caption shows its colour
  uint16_t song_position, pattern_row;
};

struct SkyRunOptions {
  std::filesystem::path data = program_file().path();
  bool sound = false;
  uint8_t page_toggle = 0;
  std::optional<std::array<uint16_t, 2>> counters_at_start;  // song_position, pattern_row
  // At refresh `at` (from 1) the player's counters become `value`, before that frame reads them.
  std::size_t counters_at_refresh = 0;
  std::array<uint16_t, 2> counters{};
  std::size_t esc_at_refresh = 0;
  // Called with each refresh's frame, its number and the caption's ink, for tests that look at the pixels.
  std::function<void(const VgaFrame&, std::size_t, const Ink&)> look;
};

// A startup, then the step straight after a retrace began, as the step before it leaves the VGA; video
// memory is filled with junk first, so what the step's clear misses shows.
struct SkyRun {
  TestRun run;
  Machine& m;
  Program& p;
  Ink ink;
  std::vector<Refresh> refreshes;
  std::optional<int> exit_code;

  explicit SkyRun(const SkyRunOptions& o = {})
      : run(MachineConfig{.gus_base = o.sound ? std::optional<uint16_t>(0x220) : std::nullopt}, o.data),
        m(*run.machine),
        p(*run.program) {
    run.type({o.sound ? k_key_space : k_key_return});
    startup(p);
    stream_seek(p, k_block_at);
    ink = caption_ink(p.font);
    set_plane_mask(m, 0x0F);
    m.memory().fill(k_video_seg, 0, 0x10000, 0x77);
    p.show->group.page_toggle = o.page_toggle;
    if (o.counters_at_start) {
      p.player.song_position = (*o.counters_at_start)[0];
      p.player.pattern_row = (*o.counters_at_start)[1];
    }
    wait_retrace(m);
    m.set_on_frame([&](const VgaFrame& f) {
      const bool caption = std::all_of(ink.begin(), ink.end(), [&](const auto& i) {
        const std::size_t y = i.first / 320, x = i.first % 320;
        return f.pixels[2 * y * 320 + x] == i.second;
      });
      refreshes.push_back(
          {m.vga().start_address(), f.dac, caption, p.player.song_position, p.player.pattern_row});
      const std::size_t n = refreshes.size();
      if (o.look) o.look(f, n, ink);
      if (n == o.counters_at_refresh) {
        p.player.song_position = o.counters[0];
        p.player.pattern_row = o.counters[1];
      }
      if (n == o.esc_at_refresh) m.keyboard().send(Keyboard::k_esc_make);
    });
    try {
      run_sky(p);
    } catch (const ProgramTerminated& end) {
      exit_code = end.return_code;
    }
    m.set_on_frame(nullptr);
  }

  std::vector<std::size_t> white_refreshes() const {
    std::vector<std::size_t> out;
    for (std::size_t n = 1; n <= refreshes.size(); ++n)
      if (is_white(refreshes[n - 1].dac)) out.push_back(n);
    return out;
  }
};

// The silent run to the 600-frame limit, every refresh's pixels checked as it is scanned out.
struct WholeRun {
  std::vector<std::size_t> wrong_pixels;  // refreshes whose pixels differ from the rules
  std::unique_ptr<SkyRun> run;
};

const WholeRun& whole_run() {
  static const WholeRun w = [] {
    WholeRun out;
    SkyRunOptions o;
    o.look = [&](const VgaFrame& f, std::size_t n, const Ink& ink) {
      // Refresh n shows the page of loop frame n - 1; the fade's refreshes keep showing frame 689's page.
      const int frame = std::min<int>(int(n) - 1, 689);
      std::vector<uint8_t> page(64'000, 0);
      if (frame >= 1) page = expected_page(sky(), frame, frame >= 602 ? &ink : nullptr);
      if (!frame_equals(f, page)) out.wrong_pixels.push_back(n);
    };
    out.run = std::make_unique<SkyRun>(o);
    return out;
  }();
  return w;
}

TEST(Sky, EveryRefreshShowsThePageOfTheFrameBeforeUnderItsPalette) {
  const WholeRun& w = whole_run();
  const SkyRun& r = *w.run;
  ASSERT_FALSE(r.exit_code.has_value());
  // 690 loop frames, one refresh each, then the fade's 83 scanned steps.
  ASSERT_EQ(r.refreshes.size(), std::size_t(690 + k_fade_refreshes));
  EXPECT_TRUE(w.wrong_pixels.empty()) << w.wrong_pixels.size() << " refreshes wrong, the first "
                                      << (w.wrong_pixels.empty() ? 0 : w.wrong_pixels.front());
  const std::array<uint8_t, 768> texture = dac_of(sky().colour_map);
  for (std::size_t n = 1; n <= 690; ++n) {
    const Refresh& s = r.refreshes[n - 1];
    // Frame n - 1 drew page (n - 1) & 1; refresh 1 shows page 0, not drawn yet (cleared).
    ASSERT_EQ(s.start_address, (n - 1) % 2 == 1 ? 16'000 : 0) << "refresh " << n;
    if (n == 602)
      ASSERT_TRUE(is_white(s.dac)) << "the flash: frame 601 drawn and shown under white";
    else
      ASSERT_EQ(s.dac, texture) << "refresh " << n;
    ASSERT_EQ(s.caption, n >= 603) << "refresh " << n;
  }
  for (int k = 1; k <= k_fade_refreshes; ++k) {
    const Refresh& s = r.refreshes[std::size_t(690 + k - 1)];
    EXPECT_EQ(s.start_address, 16'000);
    std::array<uint8_t, 768> dac{};
    for (std::size_t e = 0; e < 256; ++e)
      for (std::size_t c = 0; c < 3; ++c)
        dac[3 * e + c] = uint8_t(lowered(sky().colour_map[3 * e + 2 - c], k - 1) >> 2);
    ASSERT_EQ(s.dac, dac) << "fade step " << k;
  }
}

// The cells that show how a texel address and the drift add: 16 bits, the column byte carrying into the row.
TEST(Sky, TheDriftAddsToTheTexelAddressInSixteenBits) {
  struct Case {
    int frame;  // loop frame; the drift is frame - 1
    int x, y;
    uint16_t texel;
  };
  const Case cases[] = {
      {3, 0, 0, 0x0001}, {3, 1, 1, 0x0001},  // 0xFFFF + 2 wraps to texel 1
      {1, 2, 0, 0x41FF}, {2, 3, 1, 0x4200},  // column 255 of row 0x41, then column 0 of row 0x42
      {4, 4, 0, 0x4201}, {1, 5, 1, 0x41FE},
  };
  std::array<std::optional<uint8_t>, std::size(cases)> got{};
  SkyRunOptions o;
  o.look = [&](const VgaFrame& f, std::size_t n, const Ink&) {
    for (std::size_t i = 0; i < std::size(cases); ++i)
      if (std::size_t(cases[i].frame + 1) == n)
        got[i] = f.pixels[std::size_t(2 * cases[i].y * 320 + cases[i].x)];
  };
  o.esc_at_refresh = 6;
  const SkyRun r(o);
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], sky().texels[cases[i].texel]) << "frame " << cases[i].frame << " x " << cases[i].x;
}

// The cell map and texture read in one block each against every word and texel read alone, on a page of
// other bytes: every cell, the zero cells that leave the page's byte, rows without holes and rows whose
// holes are their first and last cells, both halves, drifts that wrap.
TEST(Sky, BlockReadCellsMatchReadingEveryCellAndTexelAlone) {
  std::array<std::vector<uint8_t>, 2> planes;
  std::array<uint8_t, 2> mask{};
  for (int which = 0; which < 2; ++which) {
    TestRun run{MachineConfig{.gus_base = std::nullopt}};
    run.type({k_key_return});
    Program& p = *run.program;
    startup(p);
    Machine& m = p.machine;
    std::mt19937 random(9);
    const uint16_t block = sky_block_segment(p);
    for (uint32_t a = 0; a < 0x10000; ++a) {
      // One cell in four empty.
      m.memory().write8(block, uint16_t(a), (random() & 3) == 0 ? 0 : uint8_t(random()));
      m.memory().write8(p.globals.buffer_seg, uint16_t(a), uint8_t(random()));
    }
    const auto set_cell_word = [&](int r, int c, uint16_t v) {
      m.memory().write16(block, uint16_t(k_map_at + uint32_t(320 * r + 2 * c)), v);
    };
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 160; ++c) set_cell_word(r, c, uint16_t(c * 409 + r + 1));
    for (const int c : {0, 1, 158, 159}) set_cell_word(12, c, 0);
    set_plane_mask(m, 0x0F);
    m.memory().fill(0xA000, 0, 0x10000, 0x5A);
    const auto draw = which == 0 ? &draw_sky_cells : &draw_sky_cells_exact;
    draw(p, 0xA000, 0, 0x0000);
    draw(p, 0xA000, 1, 0xFFF7);
    draw(p, 0xA3E8, 0, 0x0123);
    planes[std::size_t(which)] = testing::video_planes(m.vga());
    mask[std::size_t(which)] = m.vga().sequencer(2);
  }
  EXPECT_TRUE(planes[0] == planes[1]);
  EXPECT_EQ(mask[0], mask[1]);
}

// The ridge plane by plane against column by column, on a page of other bytes: every reference row, those
// below 5 whose rows wrap within the segment (past the planes' window for the second page), on both pages.
TEST(Sky, RidgeDrawnPlaneByPlaneMatchesColumnByColumn) {
  std::array<std::vector<uint8_t>, 2> memory;
  std::array<uint8_t, 2> mask{};
  for (int which = 0; which < 2; ++which) {
    TestRun run{MachineConfig{.gus_base = std::nullopt}};
    run.type({k_key_return});
    Program& p = *run.program;
    startup(p);
    Machine& m = p.machine;
    for (uint16_t x = 0; x < 320; ++x)
      m.memory().write8(sky_block_segment(p), uint16_t(k_ridge_at + x), uint8_t(x < 256 ? x : 261 - x));
    set_plane_mask(m, 0x0F);
    m.memory().fill(0xA000, 0, 0x10000, 0x5A);
    const auto draw = which == 0 ? &draw_ridge : &draw_ridge_exact;
    draw(p, 0xA000);
    draw(p, 0xA3E8);
    memory[std::size_t(which)] = testing::video_planes(m.vga());
    for (uint32_t a = 0; a < 0x4000; ++a)
      memory[std::size_t(which)].push_back(m.memory().read8(0xB000, uint16_t(a)));
    mask[std::size_t(which)] = m.vga().sequencer(2);
  }
  EXPECT_TRUE(memory[0] == memory[1]);
  EXPECT_EQ(mask[0], mask[1]);
}

TEST(Sky, TheRidgeLiesFiveToThreeRowsAboveItsReferenceRow) {
  const SkyRun& r = *whole_run().run;
  // Column 5 has the table's lowest value, 106: rows 101..103; column 6 the highest, 170: rows 165..167.
  // The page of loop frame 690 is page 0 and holds the same ridge as every frame.
  const auto pixel = [&](int x, int y) { return r.m.vga().plane_byte(x & 3, uint16_t(80 * y + x / 4)); };
  EXPECT_EQ(pixel(5, 101), 53);
  EXPECT_EQ(pixel(5, 102), 49);
  EXPECT_EQ(pixel(5, 103), 48);
  EXPECT_EQ(pixel(6, 165), 53);
  EXPECT_EQ(pixel(6, 167), 48);
}

TEST(Sky, LeavesBothLastFramesTheFadedColourMapAndTheStreamOnTheSecondModule) {
  const SkyRun& r = *whole_run().run;
  const GroupState& g = r.p.show->group;
  const SkyState& s = r.p.show->sky;
  EXPECT_EQ(stream_position(r.p), k_after_sky);
  EXPECT_EQ(r.m.vga().crtc(9), 1);
  EXPECT_EQ(r.p.globals.draw_seg, 0xA000);
  EXPECT_EQ(s.sky_scroll, 690);
  EXPECT_EQ(s.sky_frames, 690);
  EXPECT_EQ(g.frame_counter, 401);
  EXPECT_EQ(g.page_toggle, 690 % 256);
  // The buffer 84 lowerings down, the DAC one lowering behind it.
  for (std::size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(g.palette_buffer_a[18 + i], lowered(sky().colour_map[i], 84)) << i;
  }
  std::array<uint8_t, 768> dac{};
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c)
      dac[3 * e + c] = uint8_t(lowered(sky().colour_map[3 * e + 2 - c], 83) >> 2);
  EXPECT_EQ(r.m.vga().dac(), dac);
  // Video memory: frame 690 on page 0, frame 689 on page 1, both with the caption, nothing behind them.
  const Ink ink = caption_ink(r.p.font);
  const std::vector<uint8_t> page0 = expected_page(sky(), 690, &ink);
  const std::vector<uint8_t> page1 = expected_page(sky(), 689, &ink);
  for (uint32_t n = 0; n < 64'000; ++n) {
    ASSERT_EQ(r.m.vga().plane_byte(int(n & 3), uint16_t(n >> 2)), page0[n]) << "page 0 pixel " << n;
    ASSERT_EQ(r.m.vga().plane_byte(int(n & 3), uint16_t(16'000 + (n >> 2))), page1[n])
        << "page 1 pixel " << n;
  }
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t off = 32'000; off < 0x10000; ++off)
      ASSERT_EQ(r.m.vga().plane_byte(plane, uint16_t(off)), 0) << "plane " << plane << " offset " << off;
  // The texture went to the general buffer in its two halves.
  EXPECT_EQ(r.m.memory().read8(r.p.globals.buffer_seg, 32'767), sky().texels[32'767]);
  EXPECT_EQ(r.m.memory().read8(r.p.globals.buffer_seg, 32'768), sky().texels[32'768]);
}

// When the ending starts: the white frame comes one frame after the trigger, the caption from the frame after
// that for 89 frames, and the fade after the 91st frame of the ending. The limit in frame 600 starts an
// ending again if one began in frames 510..599. Refresh n shows loop frame n - 1; the fade shows the last
// frame but one.
TEST(Sky, TheEndingStartsAtTheLimitOrWhenThePlayerReachesTheCue) {
  struct Range {
    std::size_t first, last;  // refreshes; 0 for last: to the end of the fade
  };
  struct Case {
    const char* what;
    std::optional<std::array<uint16_t, 2>> at_start;
    std::size_t set_at_refresh;  // the loop frame that first reads the counters below
    std::array<uint16_t, 2> counters;
    std::vector<std::size_t> white;  // refreshes shown under white
    std::vector<Range> caption;      // refreshes that show the caption
    std::size_t loop_frames;
  };
  const Case cases[] = {
      {"silent: the counters never move", std::nullopt, 0, {}, {602}, {{603, 0}}, 690},
      {"the cue already passed at the start", std::array<uint16_t, 2>{8, 13}, 0, {}, {3}, {{4, 0}}, 91},
      {"a later order entry", std::array<uint16_t, 2>{9, 13}, 0, {}, {3}, {{4, 0}}, 91},
      {"row 12 is not yet enough", std::array<uint16_t, 2>{8, 12}, 0, {}, {602}, {{603, 0}}, 690},
      {"order entry 7 is not yet enough", std::array<uint16_t, 2>{7, 63}, 0, {}, {602}, {{603, 0}}, 690},
      {"the cue in frame 300", std::nullopt, 300, {8, 13}, {302}, {{303, 0}}, 390},
      {"the cue in frame 509: done before the limit", std::nullopt, 509, {8, 40}, {511}, {{512, 0}}, 599},
      {"the cue in frame 510: the limit starts it again",
       std::nullopt,
       510,
       {8, 13},
       {512, 602},
       {{513, 600}, {603, 0}},
       690},
      {"the cue in frame 550", std::nullopt, 550, {8, 13}, {552, 602}, {{553, 600}, {603, 0}}, 690},
      {"the cue in frame 600, with the limit", std::nullopt, 600, {8, 13}, {602}, {{603, 0}}, 690},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyRunOptions o;
    o.page_toggle = 1;  // the other parity than the whole run's
    o.counters_at_start = c.at_start;
    o.counters_at_refresh = c.set_at_refresh;
    o.counters = c.counters;
    const SkyRun r(o);
    EXPECT_FALSE(r.exit_code.has_value());
    ASSERT_EQ(r.refreshes.size(), c.loop_frames + k_fade_refreshes);
    EXPECT_EQ(r.white_refreshes(), c.white);
    for (std::size_t n = 1; n <= r.refreshes.size(); ++n) {
      const bool caption = std::any_of(c.caption.begin(), c.caption.end(), [&](const Range& g) {
        return n >= g.first && (g.last == 0 || n <= g.last);
      });
      ASSERT_EQ(r.refreshes[n - 1].caption, caption) << "refresh " << n;
    }
    EXPECT_EQ(r.p.show->group.frame_counter, 401);
  }
}

TEST(Sky, EscLeavesAtOnceExceptDuringTheFade) {
  struct Case {
    const char* what;
    std::size_t esc_at_refresh;
    std::optional<int> exit_code;
    std::size_t refreshes;
  };
  const Case cases[] = {
      {"in the first frame", 1, 0, 1},
      {"before the ending", 400, 0, 400},
      {"in the white frame", 602, 0, 602},
      {"in the last loop frame but one", 689, 0, 689},
      {"in the last loop frame: it goes to the fade first", 690, std::nullopt, 690 + k_fade_refreshes},
      {"during the fade: not looked at", 700, std::nullopt, 690 + k_fade_refreshes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyRunOptions o;
    o.esc_at_refresh = c.esc_at_refresh;
    const SkyRun r(o);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.refreshes.size(), c.refreshes);
    if (c.exit_code) {
      EXPECT_EQ(r.m.bios().get_video_mode(), Bios::k_mode_text);
    }
  }
}

// Sound mode on the data file the build wrote: the song is moved on to its last order entry, and the player
// itself, on the timer interrupt, reaches row 12 there while the sky runs. The ending follows it: the frame
// that read the counters first at the cue is two refreshes before the white one.
TEST(Sky, InSoundModeTheEndingFollowsThePlayer) {
  SkyRunOptions o;
  o.data = testing::real_data_file();
  o.sound = true;
  o.counters_at_refresh = 1;
  o.counters = {7, 64};  // the next row step fetches order entry 7 at row 0
  const SkyRun r(o);
  ASSERT_FALSE(r.exit_code.has_value());
  const std::vector<std::size_t> white = r.white_refreshes();
  ASSERT_EQ(white.size(), 1u);
  const std::size_t w = white.front();
  // 13 rows of 6 ticks at 50 a second are about 110 frames.
  EXPECT_GT(w, 100u);
  EXPECT_LT(w, 130u);
  const auto at_cue = [](const Refresh& s) { return s.song_position >= 8 && s.pattern_row >= 13; };
  EXPECT_TRUE(at_cue(r.refreshes[w - 2])) << "refresh " << w - 1;
  EXPECT_FALSE(at_cue(r.refreshes[w - 4])) << "refresh " << w - 3;
  EXPECT_EQ(r.refreshes.size(), w - 2 + 90 + k_fade_refreshes);
}

// The data file's own sky: a frame on screen is the one the block's cells, ridge and texture give.
TEST(Sky, TheDataFilesSkyIsDrawnFromItsBlock) {
  std::ifstream in(testing::real_data_file(), std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(file.size(), k_program_file_size);
  SkyData d;
  std::copy_n(file.begin() + k_block_at, k_block_bytes, d.block.begin());
  std::copy_n(file.begin() + k_texture_at + 18, 768, d.colour_map.begin());
  std::copy_n(file.begin() + k_texture_at + 786, 65'536, d.texels.begin());
  std::optional<bool> frame_40_right;
  SkyRunOptions o;
  o.data = testing::real_data_file();
  o.look = [&](const VgaFrame& f, std::size_t n, const Ink&) {
    if (n == 41) frame_40_right = frame_equals(f, expected_page(d, 40, nullptr));
  };
  o.esc_at_refresh = 41;
  const SkyRun r(o);
  ASSERT_TRUE(frame_40_right.has_value());
  EXPECT_TRUE(*frame_40_right);
  EXPECT_EQ(r.refreshes[40].dac, dac_of(d.colour_map));
}

}  // namespace
}  // namespace zorvante
