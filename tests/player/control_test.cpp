// Start and stop: the timer, the interrupt vector, the chain to the BIOS clock, the music change and the
// silent fallback when a load fails.
#include <gtest/gtest.h>

#include "player/replay_engine.h"
#include "tests/player/module_builder.h"

namespace zorvante {
namespace {

using test::Cell;
using test::PlayerBench;
using test::TestModule;
using test::TestSample;

TestModule simple_module() {
  TestModule m;
  m.samples = {TestSample{.words = 500, .loop_start = 0, .loop_length = 500}, TestSample{.words = 300}};
  m.set(0, 0, 0, Cell{1, 428});
  m.set(0, 1, 1, Cell{2, 214, 0xF, 0x01});  // speed 1 and ...
  m.set(0, 2, 2, Cell{0, 0, 0xF, 0x20});    // ... 12 ticks per second, to see them undone by the next start
  return m;
}

uint32_t bios_ticks(Machine& m) {
  return m.memory().read32(0x0040, 0x006C);
}

TEST(Control, StartInstallsTheHandlerAt1000HzAndStopPutsTheBiosBack) {
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  ASSERT_EQ(b.machine.vector(8), Machine::k_bios_timer_handler);
  start_playback(b.player, b.machine);
  EXPECT_EQ(b.machine.pit().divisor(), 1193u);
  EXPECT_EQ(b.machine.vector(8), b.player.handler);
  EXPECT_EQ(b.player.saved_vector, Machine::k_bios_timer_handler);
  EXPECT_TRUE(b.machine.interrupts_enabled());
  EXPECT_EQ(b.player.tick_increment, k_default_tick_increment);
  EXPECT_EQ(b.player.interrupt_phase, 20);
  stop_playback(b.player, b.machine);
  EXPECT_EQ(b.machine.pit().divisor(), 65'536u);
  EXPECT_EQ(b.machine.vector(8), Machine::k_bios_timer_handler);
  EXPECT_TRUE(b.machine.interrupts_enabled());
  // With the BIOS handler back the clock counts at 18.2 Hz again and the song stands still.
  const uint32_t ticks = bios_ticks(b.machine);
  const uint16_t row = b.player.pattern_row;
  b.machine.advance_ns(1'000'000'000);
  EXPECT_EQ(bios_ticks(b.machine) - ticks, 18u);
  EXPECT_EQ(b.player.pattern_row, row);
}

TEST(Control, EveryFifthFifthInterruptGoesOnToTheBiosClock) {
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  const int64_t t0 = b.machine.now_ns();
  const uint32_t ticks = bios_ticks(b.machine);
  start_playback(b.player, b.machine);
  for (const int64_t interrupts : {54, 55, 109, 110, 1100}) {
    b.machine.advance_to(
        (test::timer_interrupt_ns(t0, interrupts) + test::timer_interrupt_ns(t0, interrupts + 1)) / 2);
    EXPECT_EQ(bios_ticks(b.machine) - ticks, uint32_t(interrupts / 55)) << interrupts;
  }
  stop_playback(b.player, b.machine);
}

TEST(Control, TheHandlerIsRegisteredOnceForManyStarts) {
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  start_playback(b.player, b.machine);
  const FarPtr first = b.player.handler;
  stop_playback(b.player, b.machine);
  start_playback(b.player, b.machine);
  EXPECT_EQ(b.player.handler, first);
  stop_playback(b.player, b.machine);
}

TEST(Control, TheSecondModuleStartsFromTheTopAtDefaultSpeedAndTempo) {
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  start_playback(b.player, b.machine);
  b.machine.advance_ns(2'000'000'000);
  ASSERT_EQ(b.player.song_speed, 1);
  ASSERT_NE(b.player.tick_increment, k_default_tick_increment);
  // The music change.
  stop_playback(b.player, b.machine);
  free_module(b.player, b.machine);
  player_reset_state(b.player);
  gus_init(b.player, b.machine);
  TestModule second = simple_module();
  second.samples = {TestSample{.words = 100}, TestSample{.words = 900, .volume = 10}};
  b.open(second.bytes());
  ASSERT_TRUE(load_module(b.player, b.machine, b.handle).ok);
  start_playback(b.player, b.machine);
  EXPECT_EQ(b.player.song_position, 0);
  EXPECT_EQ(b.player.pattern_row, 64);
  EXPECT_EQ(b.player.song_speed, 6);
  EXPECT_EQ(b.player.tick_increment, k_default_tick_increment);
  // Deliberate: the channels forgot the first module's sample numbers.
  for (const ChannelState& c : b.player.channels) {
    EXPECT_EQ(c.sample_number, 0);
    EXPECT_EQ(c.previous_sample, 0);
  }
  b.machine.advance_ns(30'000'000);
  EXPECT_EQ(b.player.pattern_row, 1);
  EXPECT_EQ(b.player.channels[0].sample_number, 1);
  EXPECT_EQ(b.player.channels[0].previous_sample, 0);  // a new sample: end and loop are programmed afresh
  stop_playback(b.player, b.machine);
}

TEST(Control, AFailedLoadAtTheMusicChangeLeavesTheShowSilent) {
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  start_playback(b.player, b.machine);
  b.machine.advance_ns(100'000'000);
  stop_playback(b.player, b.machine);
  free_module(b.player, b.machine);
  player_reset_state(b.player);
  gus_init(b.player, b.machine);
  TestModule huge;
  huge.orders = {200};
  huge.samples = {TestSample{.words = 4}};
  b.open(huge.bytes());
  Dos& dos = b.machine.dos();
  ASSERT_TRUE(dos.allocate(uint16_t(dos.largest_free() - 0x2000)));
  EXPECT_FALSE(load_module(b.player, b.machine, b.handle).ok);
  start_playback(b.player, b.machine);  // the music change does not look at the result
  EXPECT_EQ(b.machine.vector(8), Machine::k_bios_timer_handler);
  EXPECT_EQ(b.machine.pit().divisor(), 65'536u);
  const uint16_t row = b.player.pattern_row;
  b.machine.advance_ns(500'000'000);
  EXPECT_EQ(b.player.pattern_row, row);
  // The exit still stops and frees without harm.
  stop_playback(b.player, b.machine);
  free_module(b.player, b.machine);
  EXPECT_EQ(b.machine.vector(8), Machine::k_bios_timer_handler);
}

TEST(Control, TheHandlerRunsNestedWithoutLosingInterrupts) {
  // The handler acknowledges and re-enables interrupts first: the long passes may be preempted by the next
  // timer interrupt, and every interrupt is still counted.
  PlayerBench b;
  ASSERT_TRUE(b.load(simple_module()).ok);
  const int64_t t0 = b.machine.now_ns();
  start_playback(b.player, b.machine);
  b.machine.advance_to((test::timer_interrupt_ns(t0, 5500) + test::timer_interrupt_ns(t0, 5501)) / 2);
  EXPECT_EQ(b.player.chain_countdown, 55);
  stop_playback(b.player, b.machine);
}

}  // namespace
}  // namespace zorvante
