// The timer interrupt: channel 0 of the PIT at its programmed rate, the BIOS tick count, a program's handler
// saved, replaced and chained through vector 8, nesting once a handler re-enables interrupts, and the ways a
// program holds interrupts back (the PIC's mask, cli).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

constexpr int64_t k_pit_hz = 1'193'182;
constexpr int64_t k_second_ns = 1'000'000'000;

void program_pit(Machine& m, uint16_t divisor) {
  m.out8(Pit::k_control_port, 0x36);  // channel 0, low byte then high byte, square wave
  m.out8(Pit::k_channel0_port, uint8_t(divisor & 0xFF));
  m.out8(Pit::k_channel0_port, uint8_t(divisor >> 8));
}

uint32_t bios_ticks(Machine& m) {
  return m.memory().read32(Machine::k_bios_tick_count.segment, Machine::k_bios_tick_count.offset);
}

// The exact time of edge k after a load at `loaded_ns`, in nanoseconds (a real number).
double exact_edge_ns(int64_t loaded_ns, int64_t k, int64_t divisor) {
  return double(loaded_ns) + double(k) * double(divisor) * 1e9 / double(k_pit_hz);
}

// A program's timer handler: it records when it ran and how deep, and sends the end of interrupt.
struct Recorder {
  Machine& m;
  std::vector<int64_t> times;
  std::vector<int> depths;
  std::function<void()> body;  // runs after the EOI

  explicit Recorder(Machine& machine) : m(machine) {}
  void install() {
    m.cli();
    m.set_vector(8, m.register_native([this] {
      times.push_back(m.now_ns());
      depths.push_back(m.interrupt_depth());
      m.out8(Pic::k_command_port, Pic::k_eoi);
      if (body) body();
    }));
    m.sti();
  }
};

TEST(Timer, InterruptsComeAtTheProgrammedRateWithoutDrift) {
  struct Case {
    uint16_t written;
    int64_t divisor;
    double rate_hz;
  };
  constexpr Case cases[] = {
      {1193, 1193, 1000.15}, {0, 65'536, 18.2065}, {0x8000, 32'768, 36.413}, {100, 100, 11'931.82}};
  for (const Case& c : cases) {
    Machine m;
    Recorder r(m);
    r.install();
    m.advance_ns(12'345);  // a load at an odd moment
    program_pit(m, c.written);
    const int64_t loaded = m.now_ns();
    EXPECT_EQ(m.pit().divisor(), uint32_t(c.divisor));
    constexpr int64_t seconds = 30;
    m.advance_ns(seconds * k_second_ns);

    const int64_t elapsed = m.now_ns() - loaded;
    const auto expected_count = int64_t(__int128(elapsed) * k_pit_hz / (__int128(c.divisor) * k_second_ns));
    ASSERT_EQ(int64_t(r.times.size()), expected_count) << "divisor " << c.divisor;
    EXPECT_NEAR(double(r.times.size()) / double(seconds), c.rate_hz, 1.0 / double(seconds) + c.rate_hz * 1e-4)
        << "divisor " << c.divisor;
    for (std::size_t k = 0; k < r.times.size(); ++k) {
      // Each interrupt within a nanosecond of its exact time: no rounding piles up over the run.
      ASSERT_NEAR(double(r.times[k]), exact_edge_ns(loaded, int64_t(k) + 1, c.divisor), 1.0)
          << "divisor " << c.divisor << " interrupt " << k;
      ASSERT_EQ(r.depths[k], 1);
    }
  }
}

TEST(Timer, BiosTickCountRunsAt18Point2HzFromPowerOn) {
  Machine m;
  EXPECT_EQ(m.vector(8), Machine::k_bios_timer_handler);
  EXPECT_EQ(bios_ticks(m), 0u);
  constexpr int64_t seconds = 3600;
  m.advance_to(seconds * k_second_ns);
  const auto expected = uint32_t(seconds * k_pit_hz / 65'536);
  EXPECT_EQ(bios_ticks(m), expected);
  EXPECT_NEAR(double(bios_ticks(m)) / double(seconds), 18.2065, 0.001);
  // The BIOS handler acknowledges every tick, so nothing stays in service.
  EXPECT_EQ(m.pic().eoi_count(), int(expected));
  EXPECT_EQ(m.pic().in_service(), 0);
}

TEST(Timer, ChainedBiosHandlerEvery55thInterruptRunsTheTickCountAtOne55th) {
  Machine m;
  m.advance_to(10 * k_second_ns);  // some ticks at 18.2 Hz first
  const uint32_t ticks_before = bios_ticks(m);
  ASSERT_GT(ticks_before, 0u);

  // Install as a player does: interrupts off, save and replace vector 8, 1193 into the PIT, interrupts on.
  int count = 0;
  m.cli();
  const FarPtr saved = m.vector(8);
  m.set_vector(8, m.register_native([&] {
    ++count;
    m.out8(Pic::k_command_port, Pic::k_eoi);
    m.sti();
    if (count % 55 == 0) m.call_far(saved);
  }));
  program_pit(m, 1193);
  const int64_t loaded = m.now_ns();
  m.sti();
  EXPECT_EQ(saved, Machine::k_bios_timer_handler);

  m.advance_ns(20 * k_second_ns);
  const auto expected_count = int(20 * k_second_ns * k_pit_hz / (1193 * k_second_ns));
  ASSERT_EQ(count, expected_count);
  EXPECT_EQ(m.now_ns() - loaded, 20 * k_second_ns);
  EXPECT_EQ(bios_ticks(m) - ticks_before, uint32_t(count / 55));
  EXPECT_NEAR(double(bios_ticks(m) - ticks_before) / 20.0, 1000.15 / 55, 0.1);
  EXPECT_EQ(m.pic().in_service(), 0);

  // Removing it restores the 18.2 Hz tick: the saved vector back, divisor 0 (65,536).
  m.cli();
  m.set_vector(8, saved);
  program_pit(m, 0);
  m.sti();
  const int count_at_stop = count;
  const uint32_t ticks_at_stop = bios_ticks(m);
  m.advance_ns(10 * k_second_ns);
  EXPECT_EQ(count, count_at_stop);
  EXPECT_EQ(bios_ticks(m) - ticks_at_stop, uint32_t(10 * k_pit_hz / 65'536));
}

TEST(Timer, HandlerThatReenablesInterruptsAndRunsLongIsNested) {
  Machine m;
  Recorder r(m);
  r.install();
  program_pit(m, 1193);
  const int64_t loaded = m.now_ns();
  const int64_t period = 1193 * k_second_ns / k_pit_hz;
  // The first run takes three and a half periods with interrupts on; the rest return at once.
  r.body = [&] {
    if (r.times.size() != 1) return;
    m.sti();
    m.advance_ns(period * 7 / 2);
  };
  m.advance_ns(10 * period);
  ASSERT_GE(r.times.size(), 9u);
  const std::vector<int> depths(r.depths.begin(), r.depths.begin() + 6);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 2, 2, 1, 1}));
  // Each nested interrupt came at its own edge, not when the long run ended.
  for (std::size_t k = 0; k < r.times.size(); ++k)
    EXPECT_NEAR(double(r.times[k]), exact_edge_ns(loaded, int64_t(k) + 1, 1193), 1.0) << k;
  EXPECT_EQ(m.interrupt_depth(), 0);
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST(Timer, HandlerThatKeepsInterruptsOffIsNotReenteredAndMissedEdgesCollapseIntoOne) {
  Machine m;
  Recorder r(m);
  r.install();
  program_pit(m, 1193);
  const int64_t loaded = m.now_ns();
  const int64_t period = 1193 * k_second_ns / k_pit_hz;
  r.body = [&] {
    if (r.times.size() == 1) m.advance_ns(period * 7 / 2);  // edges 2, 3 and 4 pass meanwhile
  };
  m.advance_ns(10 * period);
  ASSERT_GE(r.times.size(), 3u);
  for (const int d : r.depths) EXPECT_EQ(d, 1);
  // The latched request is taken as the handler returns, then the edges go on from edge 5.
  const int64_t first_return = r.times[0] + period * 7 / 2;
  EXPECT_EQ(r.times[1], first_return);
  EXPECT_NEAR(double(r.times[2]), exact_edge_ns(loaded, 5, 1193), 1.0);
}

TEST(Timer, MaskedIrq0IsHeldBackAndOneInterruptComesWhenUnmasked) {
  Machine m;
  Recorder r(m);
  r.install();
  program_pit(m, 1193);
  const int64_t loaded = m.now_ns();
  const int64_t period = 1193 * k_second_ns / k_pit_hz;
  m.advance_ns(period + period / 2);
  ASSERT_EQ(r.times.size(), 1u);

  m.out8(Pic::k_mask_port, uint8_t(m.pic().mask() | 0x01));
  m.advance_ns(5 * period);
  EXPECT_EQ(r.times.size(), 1u);

  // The latched edge is taken as soon as the mask opens, with no time passing.
  const int64_t unmasked_at = m.now_ns();
  m.out8(Pic::k_mask_port, uint8_t(m.pic().mask() & ~0x01));
  ASSERT_EQ(r.times.size(), 2u);
  EXPECT_EQ(r.times[1], unmasked_at);
  // Then the edges go on at their own times.
  m.advance_ns(period);
  ASSERT_EQ(r.times.size(), 3u);
  EXPECT_NEAR(double(r.times[2]), exact_edge_ns(loaded, 7, 1193), 1.0);
}

TEST(Timer, KeyboardMaskLeavesTheTimerAlone) {
  Machine m;
  Recorder r(m);
  r.install();
  program_pit(m, 1193);
  m.out8(Pic::k_mask_port, uint8_t(m.in8(Pic::k_mask_port) | 0x02));
  EXPECT_EQ(m.pic().mask() & 0x03, 0x02);
  m.advance_ns(k_second_ns);
  EXPECT_EQ(r.times.size(), std::size_t(k_pit_hz / 1193));
}

TEST(Timer, CliHoldsInterruptsBackAndStiDeliversOneAtOnce) {
  Machine m;
  Recorder r(m);
  r.install();
  program_pit(m, 1193);
  const int64_t loaded = m.now_ns();
  const int64_t period = 1193 * k_second_ns / k_pit_hz;
  m.cli();
  m.advance_ns(4 * period + period / 2);
  EXPECT_TRUE(r.times.empty());
  const int64_t sti_at = m.now_ns();
  m.sti();
  ASSERT_EQ(r.times.size(), 1u);
  EXPECT_EQ(r.times[0], sti_at);
  m.advance_ns(period);
  ASSERT_EQ(r.times.size(), 2u);
  EXPECT_NEAR(double(r.times[1]), exact_edge_ns(loaded, 5, 1193), 1.0);
  // A software INT runs the handler too, with interrupts off inside and restored after.
  bool enabled_inside = true;
  r.body = [&] { enabled_inside = m.interrupts_enabled(); };
  m.interrupt(8);
  EXPECT_EQ(r.times.size(), 3u);
  EXPECT_FALSE(enabled_inside);
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST(Timer, EdgesStayInOrderForHoursAt18Point2Hz) {
  // Three hours of the power-on rate: the edge times must keep rising and keep the exact rate.
  Pit pit;
  int64_t previous = 0;
  constexpr int64_t edges = 3 * 3600 * k_pit_hz / 65'536;
  for (int64_t k = 1; k <= edges; ++k) {
    const int64_t t = pit.next_event_ns();
    ASSERT_GT(t, previous) << "edge " << k;
    ASSERT_NEAR(double(t), exact_edge_ns(0, k, 65'536), 1.0) << "edge " << k;
    previous = t;
    pit.fire();
  }
}

}  // namespace
}  // namespace zorvante
