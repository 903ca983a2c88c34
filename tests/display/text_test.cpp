// Text drawing on a machine in Mode X after startup, with the font the data file carries: where each glyph's
// pixels land in the planes, what draw_text returns, and what it leaves alone.
#include "display/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"
#include "tools/font/glyph_encoder.h"
#include "tools/font/glyph_metrics.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr int k_row_bytes = 80;
constexpr uint16_t k_window = 0xA000;

// As the show draws: with the program's font, into the page draw_seg names.
uint16_t draw_text(Program& p, std::string_view text, uint16_t dest) {
  return zorvante::draw_text(p.machine, p.font, p.globals.draw_seg, text, dest);
}
uint8_t draw_glyph(Program& p, uint8_t glyph, uint16_t segment, uint16_t dest) {
  return zorvante::draw_glyph(p.machine, p.font, glyph, segment, dest);
}

// All four planes of video memory, plane after plane.
using Planes = std::vector<uint8_t>;

class TextOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    run.type({k_key_return});
    startup(p);  // Mode X, black palette, the font read from the data file
    ASSERT_TRUE(m.vga().all_planes_zero());
  }

  Planes planes() const {
    Planes out(4 * 65536);
    for (int plane = 0; plane < 4; ++plane)
      for (int i = 0; i < 65536; ++i)
        out[std::size_t(plane * 65536 + i)] = m.vga().plane_byte(plane, uint16_t(i));
    return out;
  }
  // Pixel (x, y) of the page that starts at `segment`.
  uint8_t pixel(uint16_t segment, int x, int y) const {
    return m.vga().plane_byte(x % 4, uint16_t((segment - k_window) * 16 + y * k_row_bytes + x / 4));
  }
  // A picture in every byte of every plane, in colours the font never uses (below 0xF0).
  void fill_picture() {
    for (int plane = 0; plane < 4; ++plane) {
      set_plane_mask(m, uint8_t(1 << plane));
      for (uint32_t i = 0; i < 65536; ++i)
        m.memory().write8(k_window, uint16_t(i), uint8_t(1 + (i * 7 + uint32_t(plane) * 61) % 200));
    }
  }
  void clear_all() { clear_page(m, k_window, 0x10000); }
  static std::size_t ink_count(const Planes& planes) {
    std::size_t n = 0;
    for (const uint8_t b : planes) n += b != 0;
    return n;
  }

  TestRun run{MachineConfig{.gus_base = std::nullopt}};
  Machine& m = *run.machine;
  Program& p = *run.program;
};

// Every glyph, drawn at a column that is not a multiple of 16 and a row that is not a multiple of 8, puts
// exactly its designed pixels on the screen: the planes, the offsets and the colours all check out.
TEST_F(TextOnScreen, EveryGlyphDrawsItsDesignAndNothingElse) {
  const auto designs = render_glyph_images();
  constexpr int k_col = 13, k_row = 37;
  for (uint8_t g = 0; g < k_glyph_count; ++g) {
    SCOPED_TRACE(::testing::Message() << "glyph " << int(g) << " '" << k_glyph_metrics[g].character << "'");
    clear_all();
    const uint8_t advance = draw_glyph(p, g, k_window, uint16_t(k_row * k_row_bytes + k_col));
    EXPECT_EQ(4 * advance, k_glyph_metrics[g].advance_px);
    std::size_t designed = 0;
    for (int y = 0; y < k_glyph_cell_rows; ++y) {
      for (int x = 0; x < k_glyph_cell_columns; ++x) {
        const uint8_t want = designs[g].colour[std::size_t(y)][std::size_t(x)];
        designed += want != 0;
        ASSERT_EQ(pixel(k_window, 4 * k_col + x, k_row + y), want) << "at " << x << "," << y;
      }
    }
    EXPECT_EQ(ink_count(planes()), designed);  // nothing outside the cell
  }
}

TEST_F(TextOnScreen, ReturnsTheDestinationAfterTheLastGlyph) {
  struct Case {
    std::string_view text;
    uint16_t dest;
    uint16_t end;
    bool draws;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"", 1234, 1234, false},
      {"\0ABC"sv, 500, 500, false},  // the zero byte ends the string
      {"KAV PRESENTS", 16, 63, true},
      {" ", 100, 103, false},
      {"   ", 100, 109, false},
      {":;<=>?@", 100, 100, false},  // bytes without a glyph advance 0
      {"\x01\x0A\x15", 100, 100, false},
      {"W", 0, 5, true},
      {"I", 0, 1, true},
      {"8", 0, 3, true},
      {"Kav Presents", 16, 63, true},
      {"ZOR VANTE", 24 + 40 * 80, 24 + 40 * 80 + 35, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" from " << c.dest);
    clear_all();
    EXPECT_EQ(draw_text(p, c.text, c.dest), c.end);
    EXPECT_EQ(!m.vga().all_planes_zero(), c.draws);
  }
}

TEST_F(TextOnScreen, KavPresentsInksOnlyInsideItsColumnsAndRows) {
  draw_text(p, "KAV PRESENTS", 16);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (pixel(k_window, x, y) == 0) continue;
      EXPECT_GE(x, 64);
      EXPECT_LT(x, 4 * 63);
      EXPECT_LE(y, 26);
    }
  }
}

TEST_F(TextOnScreen, LowerCaseDrawsExactlyThePixelsOfUpperCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ABCDEFGHIJKLM", "abcdefghijklm"},
      {"NOPQRSTUVWXYZ", "nopqrstuvwxyz"},
      {"KAV PRESENTS", "kav presents"},
  };
  const uint16_t dest = 20 * k_row_bytes + 2;
  for (const auto& [upper, lower] : cases) {
    SCOPED_TRACE(upper);
    clear_all();
    const uint16_t upper_end = draw_text(p, upper, dest);
    const Planes upper_planes = planes();
    clear_all();
    EXPECT_EQ(draw_text(p, lower, dest), upper_end);
    EXPECT_GT(ink_count(upper_planes), 1000u);
    EXPECT_EQ(planes(), upper_planes);
  }
}

TEST_F(TextOnScreen, SpaceStoresNothingAndAdvancesThreeColumns) {
  fill_picture();
  const Planes before = planes();
  EXPECT_EQ(draw_glyph(p, k_space_glyph, k_window, 1000), 3);
  EXPECT_EQ(draw_text(p, " ", 2000), 2003);
  EXPECT_EQ(planes(), before);
}

// Drawn over a picture, text changes exactly the pixels it inks on a blank screen, to the same colours; the
// picture stays visible between the strokes and behind the spaces.
TEST_F(TextOnScreen, TextOverAPictureLeavesEveryNonInkPixel) {
  constexpr std::string_view k_text = "ZOR VANTE  2026";
  const uint16_t dest = 50 * k_row_bytes + 9;
  draw_text(p, k_text, dest);
  const Planes ink = planes();
  fill_picture();
  const Planes picture = planes();
  draw_text(p, k_text, dest);
  const Planes over = planes();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < over.size(); ++i) {
    if (ink[i] != 0) {
      ASSERT_EQ(over[i], ink[i]) << "byte " << i;
    } else {
      ASSERT_EQ(over[i], picture[i]) << "byte " << i;
      ++kept;
    }
  }
  EXPECT_GT(ink_count(ink), 1000u);
  // Inside the text's rows the picture still shows through: more than a quarter of those pixels.
  std::size_t kept_in_rows = 0;
  for (int y = 50; y < 77; ++y)
    for (int x = 36; x < 300; ++x) kept_in_rows += pixel(k_window, x, y) < 0xF0;
  EXPECT_GT(kept_in_rows, std::size_t(27 * 264 / 4));
  EXPECT_GT(kept, 0u);
}

TEST_F(TextOnScreen, QAtRow171ReachesRow199AndNoFurther) {
  draw_text(p, "Q", uint16_t(171 * k_row_bytes + 20));
  int top = 999, bottom = -1;
  for (int plane = 0; plane < 4; ++plane) {
    for (int i = 0; i < 65536; ++i) {
      if (m.vga().plane_byte(plane, uint16_t(i)) == 0) continue;
      top = std::min(top, i / k_row_bytes);
      bottom = std::max(bottom, i / k_row_bytes);
    }
  }
  EXPECT_EQ(top, 171);
  EXPECT_EQ(bottom, 199);  // the last visible row of page 0; nothing spills into the page after it
}

TEST_F(TextOnScreen, MapMaskIsLeftSelectingPlaneThree) {
  for (const std::string_view text : {"A", " ", "Q ", "W1"}) {
    SCOPED_TRACE(text);
    set_plane_mask(m, 0x0F);
    draw_text(p, text, 0);
    EXPECT_EQ(m.vga().sequencer(2), 0x08);
  }
  set_plane_mask(m, 0x0F);
  draw_glyph(p, glyph_index('M'), k_window, 0);
  EXPECT_EQ(m.vga().sequencer(2), 0x08);
}

// The page is the one draw_seg names when draw_text is called: the same pixels, one page further on.
TEST_F(TextOnScreen, DrawsIntoThePageThatDrawSegNames) {
  const uint16_t dest = 5 * k_row_bytes + 4;
  draw_text(p, "ZOR", dest);
  const Planes page_zero = planes();
  for (const uint16_t segment : {uint16_t(0xA3E8), uint16_t(0xA4B0)}) {
    SCOPED_TRACE(::testing::Message() << std::hex << segment);
    clear_all();
    p.globals.draw_seg = segment;
    EXPECT_EQ(draw_text(p, "ZOR", dest), dest + 12);
    const Planes drawn = planes();
    const std::size_t shift = std::size_t(segment - k_window) * 16;
    for (std::size_t plane = 0; plane < 4; ++plane) {
      for (std::size_t i = 0; i < 65536; ++i) {
        const uint8_t want = i >= shift ? page_zero[plane * 65536 + i - shift] : 0;
        ASSERT_EQ(drawn[plane * 65536 + i], want) << "plane " << plane << " byte " << i;
      }
    }
  }
}

TEST_F(TextOnScreen, BytesWithoutAGlyphDrawNothingBetweenOthers) {
  const uint16_t dest = 10 * k_row_bytes + 10;
  const uint16_t plain_end = draw_text(p, "AB", dest);
  const Planes plain = planes();
  std::vector<uint8_t> bytes;
  for (int c = 0x01; c <= 0x15; ++c) bytes.push_back(uint8_t(c));
  for (int c = 0x3A; c <= 0x40; ++c) bytes.push_back(uint8_t(c));
  for (const uint8_t c : bytes) {
    SCOPED_TRACE(int(c));
    clear_all();
    const std::string text{'A', char(c), 'B'};
    EXPECT_EQ(draw_text(p, text, dest), plain_end);
    EXPECT_EQ(planes(), plain);
  }
}

// No clipping: a string wider than the rest of its row runs on into the next rows, every pixel kept.
TEST_F(TextOnScreen, TextPastTheRowEndRunsOnIntoTheNextRows) {
  draw_text(p, "W", 0);
  const std::size_t one = ink_count(planes());
  clear_all();
  EXPECT_EQ(draw_text(p, "WW", 78), 88);
  EXPECT_EQ(ink_count(planes()), 2 * one);
  // The second W starts three bytes into row 1, and its top row has ink.
  bool second_top = false;
  for (int x = 4 * 3; x < 4 * 3 + 20; ++x) second_top |= pixel(k_window, x, 1) != 0;
  EXPECT_TRUE(second_top);
}

}  // namespace
}  // namespace zorvante
