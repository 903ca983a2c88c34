// poll_in8_until may skip reads that can only return the same value. Nothing it skips may be observable: on a
// second machine that reads the port one in8 at a time, every poll ends at the same time with the same value,
// and every timer interrupt and every frame comes at the same time.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

struct Poll {
  uint16_t port;
  uint8_t mask;
  uint8_t want;
};

constexpr Poll k_retrace_begins[] = {{Vga::k_input_status_1, 0x08, 0x00},
                                     {Vga::k_input_status_1, 0x08, 0x08}};
constexpr Poll k_retrace_ends[] = {{Vga::k_input_status_1, 0x08, 0x08}, {Vga::k_input_status_1, 0x08, 0x00}};
constexpr Poll k_display_disabled[] = {{Vga::k_input_status_1, 0x01, 0x01}};
constexpr Poll k_display_enabled[] = {{Vga::k_input_status_1, 0x01, 0x00}};
constexpr Poll k_blank_not_retrace[] = {{Vga::k_input_status_1, 0x09, 0x01}};
constexpr Poll k_both_bits[] = {{Vga::k_input_status_1, 0x09, 0x09}, {Vga::k_input_status_1, 0x09, 0x00}};

// A machine with a timer handler that takes a port read of its own, recording interrupts and frames.
struct Rig {
  Machine m;
  std::vector<std::tuple<int64_t, int>> interrupts;
  std::vector<std::tuple<uint64_t, int64_t>> frames;

  explicit Rig(uint16_t divisor) {
    m.bios().set_video_mode(Bios::k_mode_13h);
    m.set_on_frame([this](const VgaFrame& f) { frames.emplace_back(f.number, f.time_ns); });
    m.cli();
    m.set_vector(8, m.register_native([this] {
      interrupts.emplace_back(m.now_ns(), m.interrupt_depth());
      m.in8(Pic::k_mask_port);  // handlers take time too
      m.out8(Pic::k_command_port, Pic::k_eoi);
    }));
    m.out8(Pit::k_control_port, 0x36);
    m.out8(Pit::k_channel0_port, uint8_t(divisor & 0xFF));
    m.out8(Pit::k_channel0_port, uint8_t(divisor >> 8));
    m.sti();
  }
};

uint8_t read_until(Machine& m, const Poll& p) {
  for (;;) {
    const uint8_t v = m.in8(p.port);
    if ((v & p.mask) == p.want) return v;
  }
}

// Runs `polls` `rounds` times on a fast and a plain machine from `start_ns`; expects them to agree
// throughout.
void expect_same_as_plain_reads(std::span<const Poll> polls, int rounds, int64_t start_ns, uint16_t divisor) {
  Rig fast(divisor);
  Rig plain(divisor);
  fast.m.advance_to(start_ns);
  plain.m.advance_to(start_ns);
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < polls.size(); ++i) {
      const Poll& p = polls[i];
      const uint8_t fast_value = fast.m.poll_in8_until(p.port, p.mask, p.want);
      const uint8_t plain_value = read_until(plain.m, p);
      ASSERT_EQ(fast.m.now_ns(), plain.m.now_ns())
          << "round " << r << " poll " << i << " (mask " << int(p.mask) << " want " << int(p.want) << ")";
      ASSERT_EQ(fast_value, plain_value) << "round " << r << " poll " << i;
    }
  }
  EXPECT_EQ(fast.interrupts, plain.interrupts);
  EXPECT_EQ(fast.frames, plain.frames);
}

// Start times across a frame: power-on, inside a displayed line, in its horizontal blanking, the lines around
// the retrace and the last line before the next frame.
int64_t at_line(int64_t line, int64_t dot) {
  return (line * 800 + dot) * 1'000'000'000 / 25'175'000 + 3;
}
const int64_t k_starts[] = {0,
                            at_line(10, 100),
                            at_line(10, 700),
                            at_line(399, 639),
                            at_line(411, 790),
                            at_line(412, 5),
                            at_line(413, 799),
                            at_line(448, 799)};
constexpr uint16_t k_divisors[] = {0, 1193, 37};

TEST(PollFastForward, WaitRetraceMatchesPlainReads) {
  for (const int64_t start : k_starts)
    for (const uint16_t d : k_divisors) {
      SCOPED_TRACE(testing::Message() << "start " << start << " divisor " << d);
      expect_same_as_plain_reads(k_retrace_begins, 12, start, d);
    }
}

TEST(PollFastForward, WaitRetraceEndMatchesPlainReads) {
  for (const int64_t start : k_starts)
    for (const uint16_t d : k_divisors) {
      SCOPED_TRACE(testing::Message() << "start " << start << " divisor " << d);
      expect_same_as_plain_reads(k_retrace_ends, 12, start, d);
    }
}

TEST(PollFastForward, DisplayEnableBitMatchesPlainReads) {
  for (const int64_t start : k_starts)
    for (const uint16_t d : k_divisors) {
      SCOPED_TRACE(testing::Message() << "start " << start << " divisor " << d);
      expect_same_as_plain_reads(k_display_disabled, 1, start, d);
      expect_same_as_plain_reads(k_display_enabled, 1, start, d);
      std::vector<Poll> alternating;
      for (int i = 0; i < 50; ++i) {
        alternating.push_back(k_display_disabled[0]);
        alternating.push_back(k_display_enabled[0]);
      }
      expect_same_as_plain_reads(alternating, 20, start, d);
    }
}

TEST(PollFastForward, BothBitsTogetherMatchPlainReads) {
  for (const int64_t start : k_starts)
    for (const uint16_t d : k_divisors) {
      SCOPED_TRACE(testing::Message() << "start " << start << " divisor " << d);
      expect_same_as_plain_reads(k_blank_not_retrace, 1, start, d);
      expect_same_as_plain_reads(k_both_bits, 8, start, d);
    }
}

TEST(PollFastForward, TwoRunsOfTheSameProgramGiveTheSameFrames) {
  // A small program: wait for the retrace, flip a page, draw a moving bar into the other, change a colour.
  const auto run = [](std::vector<uint64_t>& hashes) {
    Machine m;
    m.set_on_frame([&](const VgaFrame& f) {
      uint64_t h = 1469598103934665603ull;
      for (const uint8_t p : f.pixels) h = (h ^ p) * 1099511628211ull;
      for (const uint8_t c : f.dac) h = (h ^ c) * 1099511628211ull;
      hashes.push_back(h ^ f.number);
    });
    m.bios().set_video_mode(Bios::k_mode_13h);
    m.out16(0x3C4, 0x0604);
    m.out16(0x3D4, 0x0014);
    m.out16(0x3D4, 0xE317);
    m.out8(Pit::k_control_port, 0x36);
    m.out8(Pit::k_channel0_port, 1193 & 0xFF);
    m.out8(Pit::k_channel0_port, 1193 >> 8);
    uint16_t draw_seg = 0xA3E8;
    for (int frame = 0; frame < 60; ++frame) {
      m.poll_in8_until(Vga::k_input_status_1, 0x08, 0x00);
      m.poll_in8_until(Vga::k_input_status_1, 0x08, 0x08);
      const uint16_t shown = uint16_t((draw_seg ^ 0x3E8) - 0xA000) * 16;
      m.out16(0x3D4, uint16_t((shown & 0xFF00) | 0x0C));
      m.out16(0x3D4, uint16_t((shown & 0x00FF) << 8 | 0x0D));
      m.out8(0x3C8, uint8_t(frame));
      m.out8(0x3C9, uint8_t(frame));
      m.out8(0x3C9, 63);
      m.out8(0x3C9, 0);
      m.out16(0x3C4, 0x0F02);
      m.memory().fill(draw_seg, 0, 16'000, 0);
      for (int y = 0; y < 200; ++y) m.memory().write8(draw_seg, uint16_t(y * 80 + frame), uint8_t(frame + y));
      draw_seg ^= 0x3E8;
    }
  };
  std::vector<uint64_t> first;
  std::vector<uint64_t> second;
  run(first);
  run(second);
  ASSERT_GE(first.size(), 59u);
  EXPECT_EQ(first, second);
  // The frames do change: the hashes are not all one value.
  EXPECT_NE(first[10], first[11]);
}

}  // namespace
}  // namespace zorvante
