// The credits on a machine after a silent startup: the layout of their pages, every refresh's picture and
// text colours against the page timeline, the natural end and ESC, which both leave through the normal exit.
#include "show/credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "display/glyph_font.h"
#include "program/resource_stream.h"
#include "session/picture.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"
#include "tools/font/glyph_image.h"
#include "tools/font/glyph_metrics.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::k_key_space;
using testing::TestRun;

constexpr int k_width = 320;
constexpr int k_rows = 200;

// Where each line starts and how many characters it holds (0: a blank line of one space).
struct Slot {
  int row, column, length;
};
constexpr std::array<std::array<Slot, 5>, 8> k_layout{{
    {{{0, 104, 8}, {50, 56, 13}, {85, 44, 15}, {120, 140, 2}, {155, 80, 9}}},
    {{{15, 136, 3}, {50, 120, 7}, {85, 96, 9}, {120, 144, 2}, {155, 56, 0}}},
    {{{15, 72, 13}, {50, 140, 3}, {85, 32, 18}, {120, 40, 17}, {155, 56, 16}}},
    {{{60, 56, 15}, {95, 16, 19}, {130, 120, 5}, {120, 24, 0}, {155, 24, 0}}},
    {{{15, 68, 13}, {50, 56, 0}, {85, 140, 3}, {120, 52, 0}, {155, 104, 8}}},
    {{{15, 80, 0}, {50, 32, 15}, {85, 80, 10}, {120, 52, 14}, {155, 96, 0}}},
    {{{15, 24, 19}, {50, 120, 5}, {85, 124, 5}, {120, 128, 4}, {155, 68, 13}}},
    {{{15, 24, 0}, {50, 120, 0}, {85, 64, 13}, {120, 128, 0}, {155, 68, 0}}},
}};
constexpr std::array<int, 8> k_hold{180, 60, 180, 180, 180, 180, 180, 180};

int advance_px(char c) {
  return k_glyph_metrics[glyph_index(uint8_t(c))].advance_px;
}

int width_px(std::string_view text) {
  int w = 0;
  for (const char c : text) w += advance_px(c);
  return w;
}

TEST(CreditPages, EveryLineHasItsPlaceItsLengthAndSitsMidScreen) {
  EXPECT_EQ(credit_pages[0][0].text, "ZORVANTE");
  for (std::size_t n = 0; n < 8; ++n) {
    for (std::size_t l = 0; l < 5; ++l) {
      SCOPED_TRACE(::testing::Message() << "page " << n + 1 << " line " << l + 1);
      const CreditLine& line = credit_pages[n][l];
      const Slot& slot = k_layout[n][l];
      EXPECT_EQ(line.row, slot.row);
      EXPECT_EQ(line.column, slot.column);
      if (slot.length == 0) {
        EXPECT_EQ(line.text, " ");
        continue;
      }
      ASSERT_EQ(int(line.text.size()), slot.length) << line.text;
      // Upper-case letters, digits and spaces only: every byte has a glyph, and none starts or ends a line.
      for (const char c : line.text)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') << line.text;
      EXPECT_NE(line.text.front(), ' ');
      EXPECT_NE(line.text.back(), ' ');
      const int centre2 = 2 * slot.column + width_px(line.text);  // twice the centre of the advance width
      EXPECT_GE(centre2, 2 * 148) << line.text;
      EXPECT_LE(centre2, 2 * 168) << line.text;
    }
  }
}

TEST(CreditPages, TablesOfTheFadeAndTheHolds) {
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(grey_ramp_targets[k], 4 * k);
  for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(credit_hold_frames[n], k_hold[n]) << n;
}

using Picture = std::vector<uint8_t>;  // 320 x 200 palette indices

// Page n as the glyph designs draw it on a cleared screen.
Picture expected_page(std::size_t n) {
  static const auto designs = render_glyph_images();
  Picture page(k_width * k_rows, 0);
  for (const CreditLine& line : credit_pages[n]) {
    int x0 = line.column;
    for (const char c : line.text) {
      const GlyphImage& design = designs[glyph_index(uint8_t(c))];
      for (int y = 0; y < k_glyph_cell_rows; ++y)
        for (int x = 0; x < k_glyph_cell_columns; ++x) {
          const uint8_t colour = design.colour[std::size_t(y)][std::size_t(x)];
          if (colour != 0) page.at(std::size_t((line.row + y) * k_width + x0 + x)) = colour;
        }
      x0 += advance_px(c);
    }
  }
  return page;
}

// The grey of text entry 240 + k at each refresh of the timeline, from the first fade-in step on: the fade-in
// raises it one level a step up to 4k, the hold keeps it, the fade-out lowers it one level a step.
struct Moment {
  std::size_t page;
  int grey[16];
};
std::vector<Moment> expected_timeline() {
  std::vector<Moment> t;
  for (std::size_t n = 0; n < 8; ++n) {
    const int fade_out = n == 7 ? 256 : 64;
    for (int i = 0; i < 64 + k_hold[n] + fade_out; ++i) {
      Moment mo{n, {}};
      for (int k = 0; k < 16; ++k) {
        const int in = std::min(i + 1, 4 * k);
        const int out_steps = i - 64 - k_hold[n] + 1;
        mo.grey[k] = out_steps > 0 ? std::max(0, 4 * k - out_steps) : in;
      }
      t.push_back(mo);
    }
  }
  return t;
}

struct Scanned {
  bool graphics;
  uint16_t start_address;
  Picture picture;
  std::array<uint8_t, 768> dac;
};

struct CreditsRun {
  std::vector<Scanned> frames;
  std::optional<int> return_code;
  uint32_t stream_before = 0, stream_after = 0;
  std::string exit_line;
  uint8_t pages_shown = 0;
};

// A silent startup, then the credits alone, every refresh recorded; `esc_at` sends ESC at that refresh.
CreditsRun run_credits_recorded(std::optional<std::size_t> esc_at = std::nullopt) {
  CreditsRun r;
  TestRun run(MachineConfig{.gus_base = std::nullopt});
  run.type({k_key_return});
  Machine& m = *run.machine;
  startup(*run.program);
  // Something in the DAC and in video memory that the credits have to clear away.
  m.out8(0x3C8, 0);
  for (int i = 0; i < 768; ++i) m.out8(0x3C9, 33);
  m.out8(0x3C4, 2);
  m.out8(0x3C5, 0x0F);
  m.memory().fill(0xA000, 0, 0x10000, 0x77);
  r.stream_before = stream_position(*run.program);
  m.set_on_frame([&](const VgaFrame& f) {
    Scanned s{f.graphics, m.vga().start_address(), Picture(k_width * k_rows), f.dac};
    copy_picture(f, s.picture);
    r.frames.push_back(std::move(s));
    if (esc_at && r.frames.size() == *esc_at) m.keyboard().send(Keyboard::k_esc_make);
  });
  try {
    run_credits(*run.program);
  } catch (const ProgramTerminated& end) {
    r.return_code = end.return_code;
  }
  m.set_on_frame(nullptr);
  r.stream_after = stream_position(*run.program);
  r.exit_line = m.console().row(0);
  r.pages_shown = run.program->show->credits.pages_shown;
  return r;
}

const CreditsRun& whole_run() {
  static const CreditsRun r = run_credits_recorded();
  return r;
}

bool text_colours_black(const std::array<uint8_t, 768>& dac) {
  return std::all_of(dac.begin() + 3 * 240, dac.end(), [](uint8_t v) { return v == 0; });
}

// The refreshes of the credits from the one showing the first fade-in step: before it, at most one refresh
// shows the black palette.
std::vector<Scanned> from_first_step(const CreditsRun& r) {
  std::size_t first = 0;
  while (first < r.frames.size() && r.frames[first].graphics && text_colours_black(r.frames[first].dac))
    ++first;
  EXPECT_LE(first, 1u);
  return {r.frames.begin() + std::ptrdiff_t(first), r.frames.end()};
}

TEST(CreditsRun, EveryRefreshShowsItsPageInTheGreyOfTheTimeline) {
  const CreditsRun& r = whole_run();
  const std::vector<Scanned> frames = from_first_step(r);
  const std::vector<Moment> timeline = expected_timeline();
  ASSERT_EQ(timeline.size(), 2536u);
  // The last fade-out step is never scanned out: the exit sets the text mode before the next refresh.
  ASSERT_EQ(frames.size(), timeline.size() - 1);
  std::array<Picture, 8> pages;
  for (std::size_t n = 0; n < 8; ++n) pages[n] = expected_page(n);
  int failures = 0;
  for (std::size_t t = 0; t < frames.size() && failures < 5; ++t) {
    const Scanned& s = frames[t];
    const Moment& mo = timeline[t];
    ASSERT_TRUE(s.graphics) << "refresh " << t;
    ASSERT_EQ(s.start_address, 0) << "refresh " << t;
    bool ok = true;
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 3; ++c) ok &= s.dac[std::size_t(3 * (240 + k) + c)] == mo.grey[k];
    // The rest of the palette stays black: the picture shows nothing but the text.
    ok &= std::all_of(s.dac.begin(), s.dac.begin() + 3 * 240, [](uint8_t v) { return v == 0; });
    // The next page is drawn right after the last fade-out step, before the refresh that shows that step.
    const bool last_step_of_page = t + 1 < timeline.size() && timeline[t + 1].page != mo.page;
    ok &= s.picture == pages[last_step_of_page ? mo.page + 1 : mo.page];
    if (!ok) {
      ADD_FAILURE() << "refresh " << t << " (page " << mo.page + 1 << ") differs from the timeline";
      ++failures;
    }
  }
}

TEST(CreditsRun, EveryGlyphPixelBecomesVisibleAtFullGrey) {
  const CreditsRun& r = whole_run();
  const std::vector<Scanned> frames = from_first_step(r);
  // Page 1's last hold frame.
  const Scanned& s = frames.at(64 + 180 - 1);
  int ink = 0;
  for (std::size_t i = 0; i < s.picture.size(); ++i) {
    const uint8_t c = s.picture[i];
    if (c == 0) continue;
    ++ink;
    EXPECT_GT(s.dac[3 * std::size_t(c)], 0) << "pixel " << i << " colour " << int(c);
  }
  EXPECT_GT(ink, 1000);
}

TEST(CreditsRun, LastPageShowsOneLineAndTheScreenStaysBlackBeforeTheEnd) {
  const CreditsRun& r = whole_run();
  const std::vector<Scanned> frames = from_first_step(r);
  const std::size_t last_page_start = 2536 - 500;
  const Scanned& held = frames.at(last_page_start + 100);
  for (int y = 0; y < k_rows; ++y)
    for (int x = 0; x < k_width; ++x)
      if (held.picture[std::size_t(y * k_width + x)] != 0) {
        ASSERT_GE(y, 85);
        ASSERT_LT(y, 85 + k_glyph_cell_rows);
      }
  // The 60th fade-out step takes the brightest grey (60) to black; it and the 196 steps after it keep the
  // screen black, and all but the last of them are shown.
  const std::size_t black_from = last_page_start + 64 + 180 + 60 - 1;
  EXPECT_FALSE(text_colours_black(frames.at(black_from - 1).dac));
  for (std::size_t t = black_from; t < frames.size(); ++t)
    ASSERT_TRUE(text_colours_black(frames[t].dac)) << t;
  EXPECT_EQ(frames.size() - black_from, 196u);
}

TEST(CreditsRun, EndsTheProgramThroughTheNormalExitAndReadsNothing) {
  const CreditsRun& r = whole_run();
  EXPECT_EQ(r.return_code, 0);
  EXPECT_EQ(r.exit_line, "Thank You For Enjoying (?) Zorvante...");
  EXPECT_EQ(r.stream_after, r.stream_before);
  EXPECT_EQ(r.pages_shown, 8);
}

// ESC is tested after every fade step and hold frame, right after the retrace that follows the refresh it
// came with: the program ends before another refresh is scanned out, the fade left as it was.
TEST(CreditsEsc, EndsTheProgramAtOnceWithTheExitMessage) {
  struct Case {
    const char* what;
    std::size_t at_refresh;
    uint8_t pages_shown;
  };
  const Case cases[] = {
      {"first fade-in", 10, 1},
      {"hold of page 2", 308 + 64 + 30, 2},
      {"black end of the last fade-out", 2536 - 100, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CreditsRun r = run_credits_recorded(c.at_refresh);
    EXPECT_EQ(r.return_code, 0);
    EXPECT_EQ(r.exit_line, "Thank You For Enjoying (?) Zorvante...");
    EXPECT_EQ(r.pages_shown, c.pages_shown);
    const auto graphics =
        std::count_if(r.frames.begin(), r.frames.end(), [](const Scanned& s) { return s.graphics; });
    EXPECT_EQ(std::size_t(graphics), c.at_refresh);
  }
}

// The music plays on through the credits; the exit stops it and gives the timer back to the BIOS.
TEST(CreditsMusic, PlaysUntilTheExit) {
  TestRun run(MachineConfig{}, testing::real_data_file());
  run.type({k_key_space});
  Machine& m = *run.machine;
  startup(*run.program);
  ASSERT_EQ(run.program->globals.silent_mode, 0);
  std::size_t refreshes = 0;
  bool player_timer_throughout = true;
  m.set_on_frame([&](const VgaFrame& f) {
    if (!f.graphics) return;
    player_timer_throughout &= m.vector(8) != Machine::k_bios_timer_handler;
    if (++refreshes == 700) m.keyboard().send(Keyboard::k_esc_make);
  });
  const std::optional<int> code = testing::exit_status_of([&] { run_credits(*run.program); });
  m.set_on_frame(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(refreshes, 700u);
  EXPECT_TRUE(player_timer_throughout);
  EXPECT_EQ(m.vector(8), Machine::k_bios_timer_handler);
}

}  // namespace
}  // namespace zorvante
