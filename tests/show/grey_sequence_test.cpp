// The grey sequence on a machine after a silent startup, over a program file whose seven packed frames hold
// every byte value: what each refresh shows and for how long, the grey ramp and the fade, the frame drawn but
// never shown, ESC, and the state the step leaves.
#include "show/effects_group/grey_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <vector>

#include "program/resource_stream.h"
#include "session/picture.h"
#include "show/show_state.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

using testing::k_key_return;
using testing::TestRun;

constexpr uint32_t k_frames_position = 1'082'877;
constexpr uint32_t k_after_frames = 1'306'877;
constexpr int k_pixels = 64'000;

uint8_t packed_byte(int frame, uint32_t i) {
  return uint8_t(i * 7 + uint32_t(frame) * 31 + (i >> 9));
}

// The test file with seven synthetic frames where the step reads them.
const std::filesystem::path& grey_program_file() {
  static const std::filesystem::path path = [] {
    std::vector<uint8_t> bytes = testing::make_test_program_file();
    for (int k = 0; k < 7; ++k)
      for (uint32_t i = 0; i < k_grey_frame_bytes; ++i)
        bytes[k_frames_position + uint32_t(k) * k_grey_frame_bytes + i] = packed_byte(k, i);
    const auto p = testing::test_program_file().parent_path() / "grey" / "zorvante.exe";
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }();
  return path;
}

using Picture = std::vector<uint8_t>;

// Frame k as 64,000 pixels: the low nibble of a byte is the left pixel of its pair.
Picture expected_frame(int k) {
  Picture pic(k_pixels);
  for (int n = 0; n < k_pixels; ++n) {
    const uint8_t b = packed_byte(k, uint32_t(n / 2));
    pic[std::size_t(n)] = n % 2 == 0 ? uint8_t(b % 16) : uint8_t(b / 16);
  }
  return pic;
}

struct Scanned {
  bool graphics;
  uint16_t start_address;
  Picture picture;
  std::array<uint8_t, 768> dac;
};

struct GreyRun {
  std::vector<Scanned> frames;
  std::optional<Picture> hidden_at_fade;  // the page not shown, at the fade's first lowered refresh
  std::optional<int> return_code;
  uint32_t stream_after = 0;
  uint8_t toggle_after = 0, counter_after = 0;
  bool video_memory_zero_after = false;
  std::array<uint8_t, 768> dac_after{};
  std::array<uint8_t, k_palette_buffer_bytes> buffer_after{};
};

constexpr uint8_t k_toggle_before = 5;

// Entry e of palette_buffer_a holds e in every component before the step: entries 16 and up keep it.
GreyRun run_grey(std::optional<std::size_t> esc_at = std::nullopt) {
  GreyRun r;
  TestRun run(MachineConfig{.gus_base = std::nullopt}, grey_program_file());
  run.type({k_key_return});
  Machine& m = *run.machine;
  Program& p = *run.program;
  startup(p);
  stream_seek(p, k_frames_position);
  GroupState& g = p.show->group;
  g.page_toggle = k_toggle_before;
  g.sequence_counter = 99;
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) g.palette_buffer_a[k_colour_map_offset + 3 * e + c] = uint8_t(e);
  m.set_on_frame([&](const VgaFrame& f) {
    Scanned s{f.graphics, m.vga().start_address(), Picture(k_pixels), f.dac};
    copy_picture(f, s.picture);
    if (!r.hidden_at_fade && f.dac[3 * 15] < 60) {
      const uint16_t hidden = s.start_address == 0 ? 16'000 : 0;
      Picture h(k_pixels);
      for (int n = 0; n < k_pixels; ++n)
        h[std::size_t(n)] = m.vga().plane_byte(n % 4, uint16_t(hidden + n / 4));
      r.hidden_at_fade = std::move(h);
    }
    r.frames.push_back(std::move(s));
    if (esc_at && r.frames.size() == *esc_at) m.keyboard().send(Keyboard::k_esc_make);
  });
  try {
    run_grey_sequence(p);
  } catch (const ProgramTerminated& end) {
    r.return_code = end.return_code;
  }
  m.set_on_frame(nullptr);
  r.stream_after = stream_position(p);
  r.toggle_after = g.page_toggle;
  r.counter_after = g.sequence_counter;
  r.video_memory_zero_after = m.vga().all_planes_zero();
  r.dac_after = m.vga().dac();
  r.buffer_after = g.palette_buffer_a;
  return r;
}

const GreyRun& whole_run() {
  static const GreyRun r = run_grey();
  return r;
}

// Runs of refreshes that show the same page and picture.
struct Span {
  uint16_t start_address;
  const Picture* picture;
  std::size_t first, count;
};
std::vector<Span> spans(const GreyRun& r) {
  std::vector<Span> out;
  for (std::size_t t = 0; t < r.frames.size(); ++t) {
    const Scanned& s = r.frames[t];
    if (!out.empty() && out.back().start_address == s.start_address && *out.back().picture == s.picture)
      ++out.back().count;
    else
      out.push_back({s.start_address, &s.picture, t, 1});
  }
  return out;
}

TEST(GreySequenceRun, ShowsTheClearedPageThenSixFramesFortyRefreshesEachOnAlternatePages) {
  const GreyRun& r = whole_run();
  const std::vector<Span> s = spans(r);
  // The cleared page, then six frames; the step returns right after it clears the screen.
  ASSERT_EQ(s.size(), 7u);
  // Toggle 5 before: the first pass shows page 1 and draws frame 1 into page 0, and so on.
  EXPECT_EQ(s[0].start_address, 16'000);
  EXPECT_EQ(*s[0].picture, Picture(k_pixels, 0));
  EXPECT_GE(s[0].count, 39u);
  EXPECT_LE(s[0].count, 41u);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(::testing::Message() << "frame " << k + 1);
    const Span& span = s[std::size_t(k + 1)];
    EXPECT_EQ(span.start_address, k % 2 == 0 ? 0 : 16'000);
    EXPECT_TRUE(*span.picture == expected_frame(k));
    // The sixth stays on through the 84 fade steps.
    EXPECT_EQ(span.count, k < 5 ? 40u : 40u + 84u) << span.count;
  }
}

TEST(GreySequenceRun, UnpacksLowNibbleLeft) {
  // A byte 0x5A is the pixels 10 and 5; find one in the first frame.
  const GreyRun& r = whole_run();
  const std::vector<Span> s = spans(r);
  ASSERT_GE(s.size(), 2u);
  int found = 0;
  for (uint32_t i = 0; i < k_grey_frame_bytes; ++i) {
    if (packed_byte(0, i) != 0x5A) continue;
    EXPECT_EQ((*s[1].picture)[2 * i], 10);
    EXPECT_EQ((*s[1].picture)[2 * i + 1], 5);
    ++found;
  }
  EXPECT_GT(found, 0);
}

TEST(GreySequenceRun, TheSeventhFrameIsDrawnButNeverShown) {
  const GreyRun& r = whole_run();
  ASSERT_TRUE(r.hidden_at_fade.has_value());
  EXPECT_TRUE(*r.hidden_at_fade == expected_frame(6));
  for (const Scanned& f : r.frames) ASSERT_FALSE(f.picture == expected_frame(6));
}

TEST(GreySequenceRun, GreyRampThenTheGroupFade) {
  const GreyRun& r = whole_run();
  ASSERT_GT(r.frames.size(), 40u);
  // Entries 0 to 15 show grey 4 i; the others what the buffer held, e, as e >> 2.
  const auto& shown = r.frames[10].dac;
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(shown[3 * e + c], e < 16 ? 4 * e : e >> 2) << "entry " << e;
  // The fade: the refreshes after the sixth frame's 40 show entry 15 (240 in the buffer) after 0, 1, ... 82
  // lowerings by 3. The 84th upload, after 83, lands in the retrace after which the step returns.
  const std::vector<Span> s = spans(r);
  ASSERT_EQ(s.size(), 7u);
  const std::size_t fade_from = s[6].first + 40;
  ASSERT_EQ(r.frames.size(), fade_from + 1 + 83);
  for (int j = 0; j <= 82; ++j)
    EXPECT_EQ(r.frames[fade_from + 1 + std::size_t(j)].dac[3 * 15], std::max(0, 240 - 3 * j) >> 2) << j;
}

TEST(GreySequenceRun, LeavesStreamCountersPaletteAndVideoMemory) {
  const GreyRun& r = whole_run();
  EXPECT_FALSE(r.return_code.has_value());
  EXPECT_EQ(r.stream_after, k_after_frames);  // 224,000 bytes read
  EXPECT_EQ(r.counter_after, 7);
  EXPECT_EQ(r.toggle_after, k_toggle_before + 7);
  EXPECT_TRUE(r.video_memory_zero_after);
  for (std::size_t e = 0; e < 256; ++e) {
    const int start = e < 16 ? int(16 * e) : int(e);
    int v = start;
    for (int j = 0; j < 84; ++j)
      if (v >= 3) v -= 3;
    int shown = start;
    for (int j = 0; j < 83; ++j)
      if (shown >= 3) shown -= 3;
    for (std::size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(r.buffer_after[k_colour_map_offset + 3 * e + c], v) << "entry " << e;
      ASSERT_EQ(r.dac_after[3 * e + c], shown >> 2) << "entry " << e;
    }
  }
}

// ESC held at a refresh is seen at the next retrace, inside the wait: the program ends before another
// refresh.
TEST(GreySequenceEsc, EndsTheProgramAtTheNextRetrace) {
  for (const std::size_t at : {std::size_t(5), std::size_t(40 * 3 + 7)}) {
    SCOPED_TRACE(at);
    const GreyRun r = run_grey(at);
    EXPECT_EQ(r.return_code, 0);
    const auto graphics =
        std::count_if(r.frames.begin(), r.frames.end(), [](const Scanned& f) { return f.graphics; });
    EXPECT_EQ(std::size_t(graphics), at);
  }
}

// ESC that comes during the retrace that ends a pass's 40 frames is seen by the check after the wait: the
// program waits for the key's release before it ends. A fast timer handler presses the key in that retrace,
// after the wait's own look at the port, and lets it go about five refreshes later.
TEST(GreySequenceEsc, SeenAfterTheWaitEndsTheProgramOnlyOnceTheKeyIsLetGo) {
  const std::vector<Span> s = spans(whole_run());
  ASSERT_EQ(s.size(), 7u);
  const std::size_t last_retrace_refresh = s[3].first;  // the frame whose retrace ends pass 3's wait

  TestRun run(MachineConfig{.gus_base = std::nullopt}, grey_program_file());
  run.type({k_key_return});
  Machine& m = *run.machine;
  Program& p = *run.program;
  startup(p);
  stream_seek(p, k_frames_position);
  p.show->group.page_toggle = k_toggle_before;
  for (std::size_t e = 0; e < 256; ++e)
    for (std::size_t c = 0; c < 3; ++c)
      p.show->group.palette_buffer_a[k_colour_map_offset + 3 * e + c] = uint8_t(e);
  std::size_t refreshes = 0, pressed_at = 0, released_at = 0;
  int ticks_since_press = -1;
  m.set_on_frame([&](const VgaFrame& f) {
    if (f.graphics) ++refreshes;
  });
  const FarPtr handler = m.register_native([&] {
    const int64_t line = Vga::line_at(m.now_ns()) % Vga::k_lines_per_frame;
    if (ticks_since_press < 0 && refreshes == last_retrace_refresh && line >= Vga::k_retrace_first_line &&
        line < Vga::k_retrace_end_line &&
        Vga::line_start_ns(Vga::line_at(m.now_ns())) + 10'000 < m.now_ns()) {
      m.keyboard().send(Keyboard::k_esc_make);
      ticks_since_press = 0;
      pressed_at = refreshes;
    } else if (ticks_since_press >= 0 && ++ticks_since_press == 4'000) {
      m.keyboard().send(Keyboard::k_esc_break);
      released_at = refreshes;
    }
    m.out8(Pic::k_command_port, Pic::k_eoi);
  });
  m.set_vector(8, handler);
  m.out8(0x43, 0x36);  // about 60,000 interrupts a second: several inside every 64 us retrace
  m.out8(0x40, 20);
  m.out8(0x40, 0);
  const std::optional<int> code = testing::exit_status_of([&] { run_grey_sequence(p); });
  m.set_on_frame(nullptr);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(pressed_at, last_retrace_refresh);
  EXPECT_GT(released_at, pressed_at + 3);
  // Not a refresh more than the key was held: the exit follows its release at once.
  EXPECT_EQ(refreshes, released_at);
  EXPECT_EQ(p.show->group.sequence_counter, 2);
}

}  // namespace
}  // namespace zorvante
