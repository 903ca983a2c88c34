// The title on a machine after a silent startup: its tables, every frame it scans out against the path each
// character takes, the fade, ESC, and the state it leaves for the next step.
#include "show/title.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "session/picture.h"
#include "show/show_sequence.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"
#include "tools/font/glyph_encoder.h"
#include "tools/font/glyph_metrics.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr int k_width = 320;
constexpr int k_rows = 200;
constexpr int k_page_rows = 240;
constexpr uint16_t k_second_page_start = 19'200;

// What the title shows: text, start column in pixels, base row, frames before the line's first frame.
struct LineSpec {
  std::string_view text;
  int start_column;
  int base_row;
  int delay;
};
constexpr std::array<LineSpec, 4> k_title_lines{{
    {"KAV PRESENTS", 64, 0, 0},
    {"ZOR VANTE", 96, 40, 80},
    {"NATIVE PORT", 72, 100, 160},
    {"RELEASED IN 2026", 40, 140, 340},
}};

int advance_px(char c) {
  return k_glyph_metrics[glyph_index(uint8_t(c))].advance_px;
}

// The pixel column where character k of a line starts.
int char_x(const LineSpec& line, std::size_t k) {
  int x = line.start_column;
  for (std::size_t i = 0; i < k; ++i) x += advance_px(line.text[i]);
  return x;
}

// The top row of character k in the line's n-th drawn frame (n from 0), from the path a character takes:
// its phase is 8 (k + 1) + 2n, it settles once its phase has come round to 0 (after 124 - 4k frames), and
// sums of 203 or more park it at row 201.
int char_row(const LineSpec& line, std::size_t k, int n) {
  const uint8_t phase = uint8_t(8 * (int(k) + 1) + 2 * n);
  const bool settled = n >= 124 - 4 * int(k);
  const int v = settled ? title_bounce_table[phase] : title_rise_table[phase];
  const int sum = line.base_row + v;
  return sum >= 203 ? 201 : sum;
}

using Picture = std::vector<uint8_t>;  // 320 x 200 palette indices

// What title frame t (from 1) leaves in its page, 240 rows: the 200 shown rows cleared, then every started
// line's characters drawn from the glyph designs at their places. Rows 200 to 239 keep what earlier frames
// on the same page drew there.
void draw_expected_page(std::vector<uint8_t>& page, int t) {
  static const auto designs = render_glyph_images();
  std::fill(page.begin(), page.begin() + k_width * k_rows, uint8_t(0));
  for (const LineSpec& line : k_title_lines) {
    if (t <= line.delay) continue;
    const int n = t - line.delay - 1;
    for (std::size_t k = 0; k < line.text.size(); ++k) {
      const int x0 = char_x(line, k), y0 = char_row(line, k, n);
      const GlyphImage& design = designs[glyph_index(uint8_t(line.text[k]))];
      for (int y = 0; y < k_glyph_cell_rows; ++y) {
        for (int x = 0; x < k_glyph_cell_columns; ++x) {
          const uint8_t c = design.colour[std::size_t(y)][std::size_t(x)];
          if (c != 0) page.at(std::size_t((y0 + y) * k_width + x0 + x)) = c;
        }
      }
    }
  }
}

struct ScannedFrame {
  uint16_t start_address;
  Picture picture;              // the 200 rows, one scanline of each doubled pair
  std::vector<uint8_t> hidden;  // rows 200 to 239 of the shown page, read from the planes
  std::array<uint8_t, 768> dac;
};

// A silent startup, then the title, with every refresh scanned out while the title runs. The first refresh
// comes before the title's first frame is shown, so frames[t] is what title frame t put on screen.
struct TitleRecording {
  std::vector<ScannedFrame> frames;
  int frames_drawn = 0;
  uint16_t draw_seg_after = 0;
  uint16_t start_after = 0;
  bool video_memory_zero_after = false;
  std::array<uint8_t, 768> dac_after{};
};

const TitleRecording& recording() {
  static const TitleRecording r = [] {
    TitleRecording rec;
    TestRun run(MachineConfig{.gus_base = std::nullopt});
    run.type({k_key_return});
    Machine& m = *run.machine;
    startup(*run.program);
    m.set_on_frame([&](const VgaFrame& f) {
      ScannedFrame s{m.vga().start_address(), Picture(k_width * k_rows), {}, f.dac};
      copy_picture(f, s.picture);
      for (int y = k_rows; y < k_page_rows; ++y)
        for (int x = 0; x < k_width; ++x)
          s.hidden.push_back(m.vga().plane_byte(x % 4, uint16_t(s.start_address + y * 80 + x / 4)));
      rec.frames.push_back(std::move(s));
    });
    run_title(*run.program);
    m.set_on_frame(nullptr);
    rec.frames_drawn = run.program->show->title.frames_drawn;
    rec.draw_seg_after = run.program->globals.draw_seg;
    rec.start_after = m.vga().start_address();
    rec.video_memory_zero_after = m.vga().all_planes_zero();
    rec.dac_after = m.vga().dac();
    return rec;
  }();
  return r;
}

TEST(TitleTables, DocumentedEntries) {
  struct Range {
    const std::array<uint8_t, 256>& table;
    const char* name;
    int first, last;
    uint8_t value;
  };
  const Range ranges[] = {
      {title_rise_table, "rise", 0, 79, 201},       {title_rise_table, "rise", 80, 80, 199},
      {title_rise_table, "rise", 81, 81, 198},      {title_rise_table, "rise", 82, 82, 196},
      {title_rise_table, "rise", 83, 83, 195},      {title_rise_table, "rise", 84, 84, 194},
      {title_rise_table, "rise", 85, 85, 192},      {title_rise_table, "rise", 244, 248, 1},
      {title_rise_table, "rise", 249, 255, 0},      {title_bounce_table, "bounce", 0, 13, 0},
      {title_bounce_table, "bounce", 14, 14, 1},    {title_bounce_table, "bounce", 117, 141, 20},
      {title_bounce_table, "bounce", 116, 116, 19}, {title_bounce_table, "bounce", 142, 142, 19},
      {title_bounce_table, "bounce", 244, 244, 1},  {title_bounce_table, "bounce", 245, 255, 0},
  };
  for (const Range& r : ranges)
    for (int i = r.first; i <= r.last; ++i)
      EXPECT_EQ(r.table[std::size_t(i)], r.value) << r.name << "[" << i << "]";
}

TEST(TitleTables, RiseFallsAndBounceRisesAndFallsSmoothly) {
  for (std::size_t i = 81; i < 256; ++i) {
    EXPECT_LE(title_rise_table[i], title_rise_table[i - 1]) << i;
    EXPECT_LE(title_rise_table[i - 1] - title_rise_table[i], 2) << i;  // a climb of at most 2 rows a frame
  }
  for (std::size_t i = 1; i < 256; ++i) {
    if (i <= 117) {
      EXPECT_GE(title_bounce_table[i], title_bounce_table[i - 1]) << i;
    }
    if (i > 141) {
      EXPECT_LE(title_bounce_table[i], title_bounce_table[i - 1]) << i;
    }
    EXPECT_LE(std::abs(title_bounce_table[i] - title_bounce_table[i - 1]), 1) << i;
  }
  // The cosine is shifted by one entry: the bounce is symmetric about entry 129.
  for (std::size_t j = 0; j <= 126; ++j)
    EXPECT_EQ(title_bounce_table[129 + j], title_bounce_table[129 - j]) << j;
}

TEST(TitleRun, DrawsSixHundredAndFiveFramesEachShownOnItsOwnRefresh) {
  const TitleRecording& r = recording();
  EXPECT_EQ(r.frames_drawn, 605);
  // One refresh while the first frame waits for its retrace, showing what startup left, then frames 1 to 604
  // each on their own refresh, alternating the pages. Frame 605 gives way to the cleared screen before a
  // refresh shows it.
  ASSERT_EQ(r.frames.size(), 605u);
  EXPECT_EQ(r.frames[0].start_address, 0);
  EXPECT_EQ(r.frames[0].picture, Picture(k_width * k_rows, 0));
  int changes = 0;
  for (std::size_t t = 1; t < r.frames.size(); ++t) {
    const uint16_t want = t % 2 == 1 ? k_second_page_start : 0;
    EXPECT_EQ(r.frames[t].start_address, want) << "frame " << t;
    changes += r.frames[t].start_address != r.frames[t - 1].start_address;
  }
  EXPECT_EQ(changes, 604);
}

TEST(TitleRun, LeavesTheFirstPageTheStartAddressZeroAndEverythingBlack) {
  const TitleRecording& r = recording();
  EXPECT_EQ(r.draw_seg_after, 0xA000);
  EXPECT_EQ(r.start_after, 0);
  EXPECT_TRUE(r.video_memory_zero_after);
  EXPECT_EQ(r.dac_after, (std::array<uint8_t, 768>{}));
}

TEST(TitleRun, FirstFrameShowsOnlyTheLastThreeCharactersOfLineOne) {
  const TitleRecording& r = recording();
  ASSERT_GE(r.frames.size(), 2u);
  const Picture& first = r.frames[1].picture;
  const LineSpec& line = k_title_lines[0];
  const int tenth_x = char_x(line, 9);
  std::array<int, 12> visible{}, parked{};
  for (int y = 0; y < k_rows; ++y) {
    for (int x = 0; x < k_width; ++x) {
      if (first[std::size_t(y * k_width + x)] == 0) continue;
      ASSERT_GE(x, tenth_x) << "ink at " << x << "," << y;
      ASSERT_LT(x, char_x(line, 12));
      for (std::size_t k = 9; k < 12; ++k) visible[k] += x >= char_x(line, k) && x < char_x(line, k + 1);
    }
  }
  for (std::size_t k = 9; k < 12; ++k) EXPECT_GT(visible[k], 0) << "character " << k;
  // The first nine wait in the page below the screen, from row 201 down (the tenth, at row 199, reaches
  // into these rows too).
  for (int y = 200; y < 240; ++y) {
    for (int x = 0; x < tenth_x; ++x) {
      if (r.frames[1].hidden[std::size_t((y - 200) * k_width + x)] == 0) continue;
      EXPECT_GE(y, 201) << "ink at " << x << "," << y;
      for (std::size_t k = 0; k < 9; ++k) parked[k] += x >= char_x(line, k) && x < char_x(line, k + 1);
    }
  }
  for (std::size_t k = 0; k < 9; ++k) {
    if (line.text[k] != ' ') {
      EXPECT_GT(parked[k], 0) << "character " << k;
    }
  }
}

// Every refresh shows exactly the characters at the places their paths give: the lines start at frames 1,
// 81, 161 and 341, characters rise, settle and bob, lower lines stay parked at row 201 until their climb
// reaches the screen. The rows below the screen hold what the paths left there as well.
TEST(TitleRun, EveryFrameShowsTheCharactersOnTheirPaths) {
  const TitleRecording& r = recording();
  std::array<std::vector<uint8_t>, 2> pages;
  pages.fill(std::vector<uint8_t>(k_width * k_page_rows, 0));  // startup cleared all of video memory
  int mismatched = 0;
  for (std::size_t t = 1; t < r.frames.size() && mismatched < 5; ++t) {
    std::vector<uint8_t>& page = pages[t % 2];
    draw_expected_page(page, int(t));
    if (!std::equal(r.frames[t].picture.begin(), r.frames[t].picture.end(), page.begin())) {
      ADD_FAILURE() << "frame " << t << " shows something else than the characters' paths";
      ++mismatched;
    }
    if (!std::equal(r.frames[t].hidden.begin(), r.frames[t].hidden.end(), page.begin() + k_width * k_rows)) {
      ADD_FAILURE() << "frame " << t << " leaves something else below the screen than the characters' paths";
      ++mismatched;
    }
  }
}

TEST(TitleRun, LineFourStaysHiddenWhileItsSumsAre203OrMore) {
  const TitleRecording& r = recording();
  const LineSpec& line = k_title_lines[3];
  int hidden_checked = 0, shown_checked = 0;
  for (int t = 341; t < int(r.frames.size()); ++t) {
    const Picture& picture = r.frames[std::size_t(t)].picture;
    const int n = t - 341;
    for (std::size_t k = 0; k < line.text.size(); ++k) {
      if (line.text[k] == ' ' || n >= 124 - 4 * int(k)) continue;  // settled characters are on screen
      const int v = title_rise_table[uint8_t(8 * (int(k) + 1) + 2 * n)];
      const int x0 = char_x(line, k), x1 = char_x(line, k + 1);
      // Line 3 settles above row 147; below that, only line 4 can ink these columns.
      int ink = 0, ink_at_top = 0;
      for (int y = 147; y < k_rows; ++y)
        for (int x = x0; x < x1; ++x) {
          const bool lit = picture[std::size_t(y * k_width + x)] != 0;
          ink += lit;
          ink_at_top += lit && y == 140 + v;
        }
      if (140 + v >= 203) {
        EXPECT_EQ(ink, 0) << "frame " << t << " character " << k << " rise " << v;
        ++hidden_checked;
      } else if (140 + v >= 147 && 140 + v <= 199) {
        EXPECT_GT(ink_at_top, 0) << "frame " << t << " character " << k << " rise " << v;
        ++shown_checked;
      }
    }
  }
  EXPECT_GT(hidden_checked, 100);
  EXPECT_GT(shown_checked, 100);
}

// The grey ramp from the first frame; one fade step per frame from frame 541, so the brightest grey (60) is
// black by frame 600. Everything below entry 240 stays black.
TEST(TitleRun, GreyRampFadesFromFrame541) {
  const TitleRecording& r = recording();
  for (std::size_t i = 1; i < r.frames.size(); ++i) {
    const int t = int(i);
    const int steps = std::max(0, t - 540);
    const auto& dac = r.frames[i].dac;
    ASSERT_TRUE(std::all_of(dac.begin(), dac.begin() + 3 * 240, [](uint8_t v) { return v == 0; })) << t;
    for (int k = 0; k < 16; ++k) {
      const uint8_t want = uint8_t(std::max(0, 4 * k - steps));
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(dac[std::size_t(3 * (240 + k) + c)], want) << "frame " << t << " entry " << 240 + k;
    }
  }
  EXPECT_EQ(r.frames[599].dac[3 * 255], 1);
  EXPECT_EQ(r.frames[600].dac[3 * 255], 0);
}

// ESC is read once per frame after the page is shown, on every frame but the last. Refresh r of the title
// comes after frame r - 1 was shown, so a key sent there is seen by frame r.
TEST(TitleEsc, EndsTheProgramAfterTheFrameThatSeesIt) {
  struct Case {
    const char* what;
    std::size_t at_refresh;  // send the scan code at this refresh of the title (0: before it starts)
    uint8_t scan_code;
    int frames_drawn;
    bool ends_program;
  };
  const Case cases[] = {
      {"held from the start", 0, 0x01, 1, true},
      {"pressed before frame 604", 604, 0x01, 604, true},
      {"pressed before the last frame", 605, 0x01, 605, false},
      {"released ESC from the start", 0, 0x81, 605, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun run(MachineConfig{.gus_base = std::nullopt});
    run.type({k_key_return});
    Machine& m = *run.machine;
    startup(*run.program);
    std::size_t refreshes = 0;
    if (c.at_refresh == 0) m.keyboard().send(c.scan_code);
    m.set_on_frame([&](const VgaFrame&) {
      if (++refreshes == c.at_refresh) m.keyboard().send(c.scan_code);
    });
    const std::optional<int> code = testing::exit_status_of([&] { run_title(*run.program); });
    EXPECT_EQ(run.program->show->title.frames_drawn, c.frames_drawn);
    EXPECT_EQ(code.has_value(), c.ends_program);
    if (c.ends_program) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(m.bios().get_video_mode(), Bios::k_mode_text);
      EXPECT_EQ(m.console().row(0), "Thank You For Enjoying (?) Zorvante...");
    } else {
      EXPECT_TRUE(m.vga().all_planes_zero());
    }
  }
}

TEST(TitleEsc, HeldBeforeTheShowStartsEndsRunShowAfterTheTitlesFirstFrame) {
  TestRun run(MachineConfig{.gus_base = std::nullopt});
  run.type({k_key_return});
  run.machine->keyboard().send(Keyboard::k_esc_make);  // the prompt reads the BIOS, not the port
  EXPECT_EQ(run_show(*run.program), 0);
  EXPECT_EQ(run.program->show->title.frames_drawn, 1);
  EXPECT_EQ(run.machine->console().row(0), "Thank You For Enjoying (?) Zorvante...");
}

}  // namespace
}  // namespace zorvante
