// Mode 13h timing of the VGA model: input status 1 line by line and dot by dot, the 70.086 Hz refresh, and
// the frame taken at the start of the active display, so a write made after a frame began shows in the next
// one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

// The 25.175 MHz dot clock: 800 dots a line, 449 lines a frame.
constexpr int64_t k_dot_hz = 25'175'000;
constexpr int64_t k_dots_per_line = 800;
constexpr int64_t k_lines_per_frame = 449;

// The first nanosecond at or after the start of dot `dot` (counted from power-on).
constexpr int64_t dot_start_ns(int64_t dot) {
  return (dot * 1'000'000'000 + k_dot_hz - 1) / k_dot_hz;
}
constexpr int64_t line_start_ns(int64_t line) {
  return dot_start_ns(line * k_dots_per_line);
}
constexpr int64_t frame_start_ns(int64_t frame) {
  return line_start_ns(frame * k_lines_per_frame);
}

TEST(VgaInputStatus, RetraceOnLines412To413AndDisplayDisabledInBlanking) {
  Vga vga;
  vga.load_mode_13h();
  constexpr int64_t dots[] = {0, 1, 320, 639, 640, 700, 799};
  for (const int64_t frame : {int64_t{0}, int64_t{1}, int64_t{57}}) {
    for (int64_t line = 0; line < k_lines_per_frame; ++line) {
      for (const int64_t dot : dots) {
        // A few nanoseconds into the dot (one dot lasts 39.7 ns).
        const int64_t t = dot_start_ns((frame * k_lines_per_frame + line) * k_dots_per_line + dot) + 5;
        const uint8_t status = vga.read8(Vga::k_input_status_1, t);
        const bool retrace = line == 412 || line == 413;
        const bool display_disabled = line >= 400 || dot >= 640;
        ASSERT_EQ((status & 0x08) != 0, retrace) << "frame " << frame << " line " << line << " dot " << dot;
        ASSERT_EQ((status & 0x01) != 0, display_disabled)
            << "frame " << frame << " line " << line << " dot " << dot;
      }
    }
  }
}

TEST(VgaInputStatus, RetraceEdgesByPollingAreOneFrameApart) {
  Machine m;
  m.bios().set_video_mode(Bios::k_mode_13h);
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  for (int i = 0; i < 20; ++i) {
    while (m.in8(Vga::k_input_status_1) & 0x08) {
    }
    while (!(m.in8(Vga::k_input_status_1) & 0x08)) {
    }
    starts.push_back(m.now_ns());  // one read (1 us) after the read that saw the retrace
    while (m.in8(Vga::k_input_status_1) & 0x08) {
    }
    ends.push_back(m.now_ns());
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Frame i + 1's retrace begins at its line 412; the read that saw it came at most 1 us later.
    const int64_t retrace = line_start_ns(int64_t(i) * k_lines_per_frame + 412);
    const int64_t retrace_end = line_start_ns(int64_t(i) * k_lines_per_frame + 414);
    EXPECT_GE(starts[i] - 1'000, retrace) << i;
    EXPECT_LT(starts[i] - 1'000, retrace + 1'000) << i;
    EXPECT_GE(ends[i] - 1'000, retrace_end) << i;
    EXPECT_LT(ends[i] - 1'000, retrace_end + 1'000) << i;
  }
}

// A machine in Mode X that keeps every frame the VGA hands out.
struct Screen {
  Machine m;
  std::vector<std::unique_ptr<VgaFrame>> frames;

  Screen() {
    m.set_on_frame([this](const VgaFrame& f) { frames.push_back(std::make_unique<VgaFrame>(f)); });
    m.bios().set_video_mode(Bios::k_mode_13h);
    m.out16(0x3C4, 0x0604);  // chain-4 off
    m.out16(0x3D4, 0x0014);  // doubleword off
    m.out16(0x3D4, 0xE317);  // byte mode
  }
  uint8_t pixel(std::size_t frame, int x, int scanline) const {
    return frames.at(frame)->pixels[std::size_t(scanline * 320 + x)];
  }
};

TEST(VgaFrames, OneFrameEachRefreshAt70Point086Hz) {
  Machine m;
  std::vector<std::pair<uint64_t, int64_t>> frames;  // number, time
  m.set_on_frame([&](const VgaFrame& f) { frames.emplace_back(f.number, f.time_ns); });
  m.bios().set_video_mode(Bios::k_mode_13h);
  constexpr int64_t seconds = 100;
  m.advance_to(seconds * 1'000'000'000);
  // Refreshes begun within the run, less the one at time 0, which is still being set up.
  const int64_t expected = seconds * k_dot_hz / (k_dots_per_line * k_lines_per_frame);
  ASSERT_EQ(int64_t(frames.size()), expected);
  EXPECT_NEAR(double(frames.size()) / double(seconds), 70.086, 0.01);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].first, i + 1);
    ASSERT_EQ(frames[i].second, frame_start_ns(int64_t(i) + 1)) << i;
  }
}

TEST(VgaFrames, FrameIsTakenAtTheStartOfTheActiveDisplay) {
  Vga vga;
  vga.load_mode_13h();
  for (int64_t frame = 1; frame <= 5; ++frame) {
    const int64_t t = frame_start_ns(frame);
    EXPECT_EQ(vga.next_event_ns(), t);
    vga.fire();
    // A refresh begins where the display of line 0 begins: blanked just before, shown from there on.
    EXPECT_EQ(vga.read8(Vga::k_input_status_1, t - 1) & 0x01, 0x01) << frame;
    EXPECT_EQ(vga.read8(Vga::k_input_status_1, t) & 0x01, 0x00) << frame;
  }
}

TEST(VgaFrames, WriteMadeAfterTheFrameBeganShowsInTheNextOne) {
  Screen s;
  const int64_t t1 = frame_start_ns(1);
  const int64_t t2 = frame_start_ns(2);
  s.m.advance_to(t1 - 1);
  s.m.out16(0x3C4, 0x0102);
  s.m.memory().write8(0xA000, 0, 0x01);  // pixel (0, 0), before frame 1
  s.m.advance_to(t1);
  ASSERT_EQ(s.frames.size(), 1u);
  // Now frame 1 has begun: everything from here on belongs to frame 2.
  s.m.memory().write8(0xA000, 1, 0x02);  // pixel (4, 0)
  s.m.out8(0x3C8, 0x01);
  s.m.out8(0x3C9, 10);
  s.m.out8(0x3C9, 20);
  s.m.out8(0x3C9, 30);
  s.m.advance_to(t2 - 1);
  ASSERT_EQ(s.frames.size(), 1u);
  s.m.advance_to(t2);
  ASSERT_EQ(s.frames.size(), 2u);

  EXPECT_EQ(s.pixel(0, 0, 0), 0x01);
  EXPECT_EQ(s.pixel(0, 4, 0), 0x00);
  EXPECT_NE((std::array<uint8_t, 3>{s.frames[0]->dac[3], s.frames[0]->dac[4], s.frames[0]->dac[5]}),
            (std::array<uint8_t, 3>{10, 20, 30}));
  EXPECT_EQ(s.pixel(1, 0, 0), 0x01);
  EXPECT_EQ(s.pixel(1, 4, 0), 0x02);
  EXPECT_EQ((std::array<uint8_t, 3>{s.frames[1]->dac[3], s.frames[1]->dac[4], s.frames[1]->dac[5]}),
            (std::array<uint8_t, 3>{10, 20, 30}));
}

TEST(VgaFrames, PageShownRightAfterTheRetraceBeganIsTheNextFrame) {
  Screen s;
  s.m.out16(0x3C4, 0x0F02);
  s.m.memory().write8(0xA000, 0, 0x11);          // page 0, pixels 0..3 of row 0
  s.m.memory().write8(0xA000 + 0x3E8, 0, 0x22);  // page 1
  for (int i = 0; i < 3; ++i) {
    // wait_retrace, then flip: the frame that starts after this retrace shows the new page.
    while (s.m.in8(Vga::k_input_status_1) & 0x08) {
    }
    while (!(s.m.in8(Vga::k_input_status_1) & 0x08)) {
    }
    const std::size_t shown = s.frames.size();
    const uint16_t start = (i % 2 == 0) ? 16'000 : 0;
    s.m.out16(0x3D4, uint16_t((start & 0xFF00) | 0x0C));
    s.m.out16(0x3D4, uint16_t((start & 0x00FF) << 8 | 0x0D));
    s.m.advance_to(s.m.vga().next_event_ns());
    ASSERT_EQ(s.frames.size(), shown + 1);
    EXPECT_EQ(s.pixel(shown, 0, 0), start ? 0x22 : 0x11) << i;
    if (shown > 0) {
      EXPECT_EQ(s.pixel(shown - 1, 0, 0), start ? 0x11 : 0x22) << i;
    }
  }
}

TEST(VgaFrames, TextModeFramesAreNotGraphics) {
  Machine m;
  std::vector<bool> graphics;
  m.set_on_frame([&](const VgaFrame& f) { graphics.push_back(f.graphics); });
  m.advance_to(frame_start_ns(1));
  m.bios().set_video_mode(Bios::k_mode_13h);
  m.advance_to(frame_start_ns(2));
  m.bios().set_video_mode(Bios::k_mode_text);
  m.advance_to(frame_start_ns(3));
  EXPECT_EQ(graphics, (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace zorvante
