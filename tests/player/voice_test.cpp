// What the engine programs into the chip's voices: positions, ends and loops, sample switches and offsets,
// volume ramps, the second module's first notes, and the chip's state after stop_playback.
#include <gtest/gtest.h>

#include "player/replay_engine.h"
#include "player/tables.h"
#include "tests/player/module_builder.h"

namespace zorvante {
namespace {

using test::Cell;
using test::PlayerBench;
using test::TestModule;
using test::TestSample;

// Voice positions carry nine fraction bits below the byte address, so a position of 512 is byte 1.
// Comparing bytes ignores the fraction.
uint32_t byte_address(uint32_t position) {
  return position >> 9;
}

// Drives the engine step by step without its timer, so a test decides how many ticks pass and when
// the chip plays. The order of use is row() to program the voices, play() to let them run, then
// row() again for the next row of the pattern.
struct Voices {
  explicit Voices(const TestModule& m) {
    EXPECT_TRUE(bench.load(m).ok);
    // The channels begin from default state, so the first row finds no sample or volume remembered
    // from earlier.
    for (ChannelState& c : bench.player.channels) c = ChannelState{};
  }
  const Gf1Voice& voice(int i) { return bench.machine.gf1()->voice(i); }
  ChannelState& ch(int i) { return bench.player.channels[size_t(i)]; }
  // A row step and its passes, then `ticks` effect ticks with theirs.
  void row(int ticks = 0) {
    row_step(bench.player, bench.machine);
    passes();
    for (int t = 0; t < ticks; ++t) {
      effect_tick(bench.player);
      passes();
    }
  }
  void passes() {
    pass_a(bench.player, bench.machine);
    pass_b(bench.player, bench.machine);
  }
  // Lets the chip play for a while (the samples' positions move on).
  void play(int64_t ns) {
    bench.machine.advance_ns(ns);
    bench.machine.flush();
  }
  PlayerBench bench;
};

// Builds pattern 0 from (row, channel, cell) entries over three samples: 1 has 4,000 bytes and no
// loop, 2 has 2,000 bytes with a loop from byte 200 to 800, and 3 has 1,000 bytes. The tests'
// expected addresses come from these sizes, which are twice the stored word counts.
TestModule module_with(std::vector<std::tuple<int, int, Cell>> cells) {
  TestModule m;
  m.samples = {TestSample{.words = 2000, .volume = 64},
               TestSample{.words = 1000, .volume = 30, .loop_start = 100, .loop_length = 300},
               TestSample{.words = 500, .volume = 64}};
  for (const auto& [row, channel, cell] : cells) m.set(0, row, channel, cell);
  return m;
}

TEST(Voices, ANoteStartsAtItsSampleWithItsEndLoopAndFrequency) {
  Voices v(module_with({{0, 0, Cell{1, 428}}, {0, 1, Cell{2, 214}}}));
  v.row();
  const SampleInfo& s1 = v.bench.player.samples[0];
  const SampleInfo& s2 = v.bench.player.samples[1];
  EXPECT_TRUE(v.voice(0).playing());
  EXPECT_EQ(byte_address(v.voice(0).position), s1.dram_start);
  EXPECT_EQ(byte_address(v.voice(0).end), s1.dram_start + 4000);
  EXPECT_EQ(v.voice(0).control & gf1_bits::k_loop, 0);
  EXPECT_EQ(v.voice(0).frequency, frequency_table[428]);
  EXPECT_TRUE(v.voice(1).playing());
  EXPECT_EQ(byte_address(v.voice(1).position), s2.dram_start);
  // A looped sample ends at its loop's end, byte 800, and not at the end of its 2,000 bytes of
  // data.
  EXPECT_EQ(byte_address(v.voice(1).end), s2.dram_start + 200 + 600);  // the loop's end
  EXPECT_EQ(byte_address(v.voice(1).loop_start), s2.dram_start + 200);
  EXPECT_NE(v.voice(1).control & gf1_bits::k_loop, 0);
  // The volume ramps up from silence toward the sample's volume.
  EXPECT_TRUE(v.voice(0).ramping());
  // The sample's volume is 64 but the ramp ends at entry 63. The chip's ramp limits hold just the
  // high byte, hence the shift.
  EXPECT_EQ(v.voice(0).ramp_end, volume_table[63] >> 8);
  EXPECT_EQ(v.voice(0).ramp_control & gf1_bits::k_decreasing, 0);
}

TEST(Voices, EqualHighBytesSetTheVolumeWithoutARamp) {
  // Volumes 29 and 30 map to 53312 and 53440, both 0xD0 in the high byte.
  Voices v(module_with({{0, 0, Cell{1, 428, 0xC, 29}}, {1, 0, Cell{0, 0, 0xC, 30}}}));
  // The first ramp has to be over before the second row; otherwise a ramp still running from
  // silence would fail the check below.
  v.row(5);
  v.play(10'000'000);
  v.row();
  EXPECT_FALSE(v.voice(0).ramping());
  EXPECT_EQ(v.voice(0).volume, volume_table[30] >> 4);
}

TEST(Voices, ASampleWithoutANoteSwitchesThePlayingVoiceAtItsOffset) {
  Voices v(module_with({{0, 0, Cell{1, 428}}, {1, 0, Cell{3, 0}}}));
  v.row(5);
  v.play(50'000'000);  // 50 ms at 8,320 bytes a second: some 416 bytes in
  const uint32_t reached = byte_address(v.voice(0).position) - v.bench.player.samples[0].dram_start;
  // The offset must be clearly past 0 and inside sample 3's 1,000 bytes. Otherwise a restart or a
  // limited position could pass for a kept one.
  ASSERT_GT(reached, 300u);
  ASSERT_LT(reached, 1000u);
  v.row();
  const uint32_t start3 = v.bench.player.samples[2].dram_start;
  EXPECT_TRUE(v.voice(0).playing());
  EXPECT_NEAR(double(byte_address(v.voice(0).position)), double(start3 + reached), 3.0);
  EXPECT_EQ(byte_address(v.voice(0).end), start3 + 1000);
}

TEST(Voices, ASwitchBeyondTheNewSamplesEndIsLimitedToIt) {
  Voices v(module_with({{0, 0, Cell{1, 214}}, {1, 0, Cell{3, 0}}}));
  v.row(5);
  v.play(100'000'000);  // some 1,660 bytes into sample 1, beyond sample 3's 1,000
  v.row();
  // The limit is the last byte, 999, one before the end address of 1,000.
  EXPECT_EQ(byte_address(v.voice(0).position), v.bench.player.samples[2].dram_start + 999);
}

TEST(Voices, ASwitchOnAChannelThatNeverHadASampleStartsAt0) {
  Voices v(module_with({{0, 0, Cell{3, 0}}}));
  v.row();
  EXPECT_EQ(byte_address(v.voice(0).position), v.bench.player.samples[2].dram_start);
}

TEST(Voices, TheSameSampleWithoutANoteOnlySetsTheVolume) {
  Voices v(module_with({{0, 0, Cell{2, 428, 0xC, 10}}, {1, 0, Cell{2, 0}}}));
  v.row(5);
  v.play(20'000'000);
  // 20 ms at period 428 is some 166 bytes, well before the loop's end at 800. The voice cannot
  // have wrapped, so a smaller position afterwards would mean a restart.
  const uint32_t before = v.voice(0).position;
  v.row();
  EXPECT_GE(v.voice(0).position, before);  // not moved back
  // The sample number brings back sample 2's own volume, 30, in place of the 10 set by effect C.
  // That is why the ramp goes up.
  EXPECT_EQ(v.ch(0).volume, 30);
  EXPECT_TRUE(v.voice(0).ramping());
  EXPECT_EQ(v.voice(0).ramp_control & gf1_bits::k_decreasing, 0);
}

TEST(Voices, SampleOffsetStartsJumpsOrIsDropped) {
  struct Case {
    // The cell for row 1; row 0 has already started sample 1.
    Cell second;
    bool jumps;
  };
  // 9xx with a note starts there; 9xx alone jumps the running voice; 9xx with only the same sample is
  // dropped.
  for (const Case c : {Case{Cell{1, 428, 0x9, 0x05}, true}, Case{Cell{0, 0, 0x9, 0x05}, true},
                       Case{Cell{1, 0, 0x9, 0x05}, false}}) {
    Voices v(module_with({{0, 0, Cell{1, 428}}, {1, 0, c.second}}));
    v.row(5);
    v.play(10'000'000);
    v.row();
    const uint32_t at = byte_address(v.voice(0).position) - v.bench.player.samples[0].dram_start;
    if (c.jumps) {
      // The parameter counts 256-byte pages: 0x05 is byte 1,280. In the dropped case the voice is
      // only some 83 bytes in after 10 ms, so the two results cannot be confused.
      EXPECT_EQ(at, 0x500u) << int(c.second.sample);
    } else {
      EXPECT_LT(at, 0x500u);
      EXPECT_GT(at, 0u);
    }
  }
}

TEST(Voices, ATonePortamentoNoteDoesNotRestartTheVoice) {
  Voices v(module_with({{0, 0, Cell{1, 428}}, {1, 0, Cell{1, 214, 0x3, 0x10}}}));
  v.row(5);
  v.play(20'000'000);
  const uint32_t before = v.voice(0).position;
  v.row(1);
  EXPECT_GE(v.voice(0).position, before);
  // One effect tick moves the period 16 toward the target of 214, from 428 to 412. The row step
  // itself does not slide.
  EXPECT_EQ(v.voice(0).frequency, frequency_table[428 - 16]);
}

TEST(Voices, SampleNumbersWithoutARecordLeaveTheVoiceSilent) {
  TestModule m = module_with({{0, 0, Cell{20, 428}}});
  // An empty signature selects the layout with 15 records, so the cell's sample 20 has none.
  m.signature = "";
  m.samples.resize(15);
  Voices v(m);
  v.row(5);
  EXPECT_FALSE(v.voice(0).playing());
}

TEST(Voices, TheSecondModulesFirstNotesGetTheirOwnEnds) {
  PlayerBench b;
  TestModule first = module_with({{0, 0, Cell{1, 428}}});
  ASSERT_TRUE(b.load(first).ok);
  start_playback(b.player, b.machine);
  b.machine.advance_ns(200'000'000);
  // Playback is stopped before its module is freed, and the player and card are set up again
  // before the next load.
  stop_playback(b.player, b.machine);
  free_module(b.player, b.machine);
  player_reset_state(b.player);
  gus_init(b.player, b.machine);
  TestModule second = first;
  // Sample 1 shrinks from 4,000 bytes to 200, so an end address kept from the first module would
  // show. The pattern is the same in both.
  second.samples = {TestSample{.words = 100, .volume = 64}, TestSample{.words = 3000, .volume = 64}};
  b.open(second.bytes());
  ASSERT_TRUE(load_module(b.player, b.machine, b.handle).ok);
  start_playback(b.player, b.machine);
  b.machine.advance_ns(40'000'000);
  const Gf1Voice& v0 = b.machine.gf1()->voice(0);
  // Checks the end address and not whether the voice plays: 200 bytes last about 24 ms at this
  // pitch, less than the 40 ms that have passed.
  EXPECT_EQ(byte_address(v0.end), b.player.samples[0].dram_start + 200);
  stop_playback(b.player, b.machine);
}

TEST(Voices, StopPlaybackTurnsTheOutputOffAndStopsTheVoices) {
  PlayerBench b;
  ASSERT_TRUE(b.load(module_with({{0, 0, Cell{1, 428}}, {0, 1, Cell{2, 428}}})).ok);
  start_playback(b.player, b.machine);
  EXPECT_TRUE(b.machine.gf1()->output_enabled());
  b.machine.advance_ns(100'000'000);
  // Sample 2 loops, so voice 1 cannot run out by itself; if it is silent after the stop,
  // stop_playback silenced it.
  ASSERT_TRUE(b.machine.gf1()->voice(1).playing());
  stop_playback(b.player, b.machine);
  EXPECT_FALSE(b.machine.gf1()->output_enabled());
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(b.machine.gf1()->voice(i).playing()) << i;
    EXPECT_FALSE(b.machine.gf1()->voice(i).ramping()) << i;
  }
  // The chip's rate depends on its active voices: 44,100 * 14 / 20 = 30,870, so 20 voices are
  // still active after the stop.
  EXPECT_EQ(b.machine.gf1()->output_rate_hz(), 30'870);
}

}  // namespace
}  // namespace zorvante
