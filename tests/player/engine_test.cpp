// The replay engine and the effects: the timer's rhythm, the row step, the pattern fetch and every effect's
// edge cases, run on modules built here.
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

// Expected frequencies come from the table the player itself uses, so these tests check which
// period was played, not the table's contents. The index is not checked here: pass a period the
// table covers.
uint16_t fc(uint32_t period) {
  return frequency_table[period];
}

// A loaded module stepped by hand: row steps and effect ticks as the interrupt would run them.
struct Engine {
  // EXPECT, not ASSERT, because gtest's fatal checks return from the function and cannot be used
  // in a constructor; after a failed load the test still runs on. The channels are then set back
  // to their defaults, so a test starts with no sample, note or effect memory.
  explicit Engine(const TestModule& m) {
    EXPECT_TRUE(bench.load(m).ok);
    for (ChannelState& c : bench.player.channels) c = ChannelState{};
  }
  Player& p() { return bench.player; }
  ChannelState& ch(int i) { return bench.player.channels[size_t(i)]; }
  void row() { row_step(bench.player, bench.machine); }
  void tick() { effect_tick(bench.player); }
  // Pass A runs before pass B. After both, trigger_state and sample_offset are back at 0, so a
  // test that wants to see what a row or tick asked for must look before it calls this.
  void passes() {
    pass_a(bench.player, bench.machine);
    pass_b(bench.player, bench.machine);
  }
  // One whole row of `speed` ticks: the row step, then speed - 1 effect ticks, with the passes after each.
  void play_row() {
    row();
    passes();
    // The speed is read again on each turn, so a speed command in the row just stepped already
    // sets this row's length. At speed 6 the loop runs for t = 1 to 5.
    for (int t = 1; t < bench.player.song_speed; ++t) {
      tick();
      passes();
    }
  }
  PlayerBench bench;
};

// Each tuple is row, channel, cell, placed in pattern 0. A cell holds sample number, period,
// effect and parameter in that order; sample numbers count from 1, so 3 is the looped sample
// below.
TestModule one_pattern(std::vector<std::tuple<int, int, Cell>> cells) {
  TestModule m;
  // Many expected values below follow from these three samples. Lengths and loops are in words
  // here and in bytes in the engine: sample 1 has 4000 bytes, sample 2 has 2000, and sample 3
  // loops from byte 200 for 800 bytes. Volume 64 is stored as 63 in the channel, and finetune 8
  // means -8.
  m.samples = {TestSample{.words = 2000, .volume = 64}, TestSample{.words = 1000, .volume = 20},
               TestSample{.words = 3000, .finetune = 8, .volume = 48, .loop_start = 100, .loop_length = 400}};
  for (const auto& [row, channel, cell] : cells) m.set(0, row, channel, cell);
  return m;
}

// --- The interrupt's rhythm -------------------------------------------------------------------------------

TEST(Timing, FirstRowInThe21stInterruptThenEvery120AtSpeed6) {
  TestModule m = one_pattern({{0, 0, Cell{1, 428}}, {1, 0, Cell{1, 214}}});
  PlayerBench b;
  ASSERT_TRUE(b.load(m).ok);
  // The start time is taken before playback begins, because the probe times are computed from it.
  const int64_t t0 = b.machine.now_ns();
  start_playback(b.player, b.machine);
  struct Probe {
    double interrupt;  // halfway between two interrupts
    uint16_t pattern_row, song_position, period;
  };
  // The probes must stay in rising order, since the clock is moved forward from one to the next.
  // Row 64 at position 0 is the state before the first row: the pattern counts as used up, so the
  // first step fetches entry 0. Both counters then name what comes next, hence 1 and 1 while row 0
  // sounds.
  for (const Probe& probe :
       {Probe{20.5, 64, 0, 0}, Probe{21.5, 1, 1, 428}, Probe{140.5, 1, 1, 428}, Probe{141.5, 2, 1, 214}}) {
    // Halfway points, so a port read's microsecond inside the handler cannot carry us over an edge.
    const int64_t at = (test::timer_interrupt_ns(t0, int64_t(probe.interrupt)) +
                        test::timer_interrupt_ns(t0, int64_t(probe.interrupt) + 1)) /
                       2;
    b.machine.advance_to(at);
    EXPECT_EQ(b.player.pattern_row, probe.pattern_row) << probe.interrupt;
    EXPECT_EQ(b.player.song_position, probe.song_position) << probe.interrupt;
    EXPECT_EQ(b.player.channels[0].period, probe.period) << probe.interrupt;
  }
  stop_playback(b.player, b.machine);
}

// A restart position of 127 is not taken, so the song goes back to entry 0. The orders name eight
// different patterns, so fetched_order shows which entry was really read.
TEST(Timing, TheSongRestartsAtEntry0AfterItsLastEntry) {
  TestModule m;
  m.samples = {TestSample{.words = 100}};
  m.song_length = 8;
  m.restart_position = 127;
  m.orders = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int pat = 0; pat < 8; ++pat) m.set(pat, 63, 1, Cell{1, uint16_t(400 + pat)});
  Engine e(m);
  for (int order = 0; order < 8; ++order)
    for (int row = 0; row < 64; ++row) e.play_row();
  // After 8 * 64 rows both counters stand just past their ends. Nothing wraps at that moment; the
  // next row step sees row 64, applies the restart rule and moves the position on to 1.
  EXPECT_EQ(e.p().song_position, 8);
  EXPECT_EQ(e.p().pattern_row, 64);
  e.row();
  EXPECT_EQ(e.p().fetched_order, 0);
  EXPECT_EQ(e.p().song_position, 1);
  EXPECT_EQ(e.p().pattern_row, 1);
}

TEST(Timing, ARestartPositionBelow120IsTaken) {
  TestModule m;
  m.samples = {TestSample{.words = 100}};
  m.song_length = 3;
  m.restart_position = 2;
  m.orders = {0, 1, 2};
  m.set(1, 0, 0, Cell{0, 0, 0xB, 7});  // jump beyond the song: the restart rule applies
  // 64 rows finish entry 0, and one more plays the jump in entry 1. Entry 7 does not exist in a
  // song of 3, so the following step fetches restart entry 2 and leaves the position at 3.
  Engine e(m);
  for (int row = 0; row < 64; ++row) e.play_row();
  e.play_row();  // order 1, row 0: the jump
  e.row();
  EXPECT_EQ(e.p().fetched_order, 2);
  EXPECT_EQ(e.p().song_position, 3);
}

// --- The row step ---------------------------------------------------------------------------------------

TEST(RowStep, JumpAndBreakInDifferentChannelsMeet) {
  // The jump chooses the entry and the break chooses the row. The break parameter is read as two
  // decimal digits, so 0x12 is row 12, not 18. Period 302 stands at row 12 of pattern 2 alone, so
  // finding it proves that both commands were used.
  TestModule m;
  m.samples = {TestSample{.words = 100}};
  m.song_length = 4;
  m.orders = {0, 1, 2, 3};
  m.set(0, 0, 0, Cell{0, 0, 0xB, 2});
  m.set(0, 0, 3, Cell{0, 0, 0xD, 0x12});
  m.set(2, 12, 2, Cell{1, 302});
  Engine e(m);
  e.play_row();
  e.row();
  EXPECT_EQ(e.p().fetched_order, 2);
  EXPECT_EQ(e.p().pattern_row, 13);
  EXPECT_EQ(e.ch(2).period, 302);
}

TEST(RowStep, ABreakIn6And8ChannelModulesStartsAtItsRow) {
  for (const auto& [sig, channels] : {std::pair{"6CHN", 6}, std::pair{"8CHN", 8}}) {
    TestModule m;
    m.signature = sig;
    m.channels = channels;
    m.samples = {TestSample{.words = 100}};
    m.song_length = 2;
    m.orders = {0, 1};
    m.set(0, 0, 0, Cell{0, 0, 0xD, 0x21});
    // Rows are longer with 6 or 8 channels, so a start offset worked out for 4 channels would land
    // on the wrong cells. Each channel gets its own input period to make such a shift visible.
    for (int c = 0; c < channels; ++c) m.set(1, 21, c, Cell{1, uint16_t(160 + 10 * c)});
    Engine e(m);
    e.play_row();
    e.row();
    // Inputs such as 210 need not be exact table periods. The expected value goes through the same
    // note lookup as the engine, with finetune row 0, instead of comparing with the raw number.
    for (int c = 0; c < channels; ++c)
      EXPECT_EQ(e.ch(c).period, period_table[0][size_t(note_of_period(160u + 10u * uint32_t(c)))])
          << sig << c;
  }
}

TEST(RowStep, BreakRowsBeyondThePatternStartAtRow0) {
  struct Case {
    uint8_t parameter;
    uint16_t row;
  };
  // The digits are joined as tens and ones even when the low one is above 9: 0x63 gives 63, the
  // last row, while 0x5E gives 5 * 10 + 14 = 64 and starts at row 0.
  for (const Case c :
       {Case{0x10, 10}, Case{0x99, 63}, Case{0x63, 63}, Case{0x5E, 0}, Case{0x5F, 0}, Case{0x00, 0}}) {
    TestModule m;
    m.samples = {TestSample{.words = 100}};
    m.song_length = 2;
    m.orders = {0, 1};
    m.set(0, 0, 0, Cell{0, 0, 0xD, c.parameter});
    Engine e(m);
    // The first step only stores the break row. The second one fetches the next entry there and
    // moves on by one, so the row counter ends at the break row plus 1.
    e.row();
    EXPECT_EQ(e.p().break_row, c.row) << int(c.parameter);
    e.row();
    EXPECT_EQ(e.p().pattern_row, c.row + 1) << int(c.parameter);
    EXPECT_EQ(e.p().fetched_order, 1);
  }
}

TEST(RowStep, ASampleNumberSetsVolumeLoopAndEnd) {
  // Period 0 means no note, so these cells show what a sample number does by itself.
  Engine e(one_pattern({{0, 0, Cell{3, 0}}, {0, 1, Cell{1, 0}}, {1, 1, Cell{1, 0}}}));
  e.row();
  const ChannelState& c = e.ch(0);
  EXPECT_EQ(c.volume, 48);
  // Mode 8 goes with a looped sample and 0 with an unlooped one. The looped sample ends at 200 +
  // 800 = 1000.
  EXPECT_EQ(c.voice_mode, 8);
  EXPECT_EQ(c.loop_start, 200);
  EXPECT_EQ(c.loop_length, 800);
  EXPECT_EQ(c.sample_end, 1000);  // loop end, not the sample's 6000 bytes
  EXPECT_EQ(c.finetune_row, 8 * 72);
  EXPECT_EQ(c.trigger_state, 1);
  EXPECT_EQ(e.ch(1).volume, 63);  // a sample volume of 64 plays as 63
  EXPECT_EQ(e.ch(1).voice_mode, 0);
  EXPECT_EQ(e.ch(1).sample_end, 4000);
  // The passes clear trigger_state, so the 1 seen after the next row was set by that row.
  e.passes();
  e.row();
  // The same sample again without a note: only the volume, no switch.
  EXPECT_EQ(e.ch(1).trigger_state, 1);
  // trigger_state is 1 for a repeated sample as well, so it cannot tell a repeat from a change;
  // the equal sample numbers do.
  EXPECT_EQ(e.ch(1).sample_number, e.ch(1).previous_sample);
}

TEST(RowStep, NotesTakeTheirSamplesFinetuneRow) {
  // Period 428 is note 12: finetune -8 plays 453, and a period above 856 takes the lowest note.
  Engine e(one_pattern({{0, 0, Cell{3, 428}}, {0, 1, Cell{1, 1000}}, {0, 2, Cell{3, 4000}}}));
  // The note is found first and the finetune applied afterwards. That is why the same lowest note
  // gives 856 with sample 1 but 907 with sample 3, whatever larger period the cell held.
  e.row();
  EXPECT_EQ(e.ch(0).period, 453);
  EXPECT_EQ(e.ch(0).frequency, fc(453));
  EXPECT_EQ(e.ch(0).trigger_state, 2);
  EXPECT_EQ(e.ch(1).period, 856);
  EXPECT_EQ(e.ch(2).period, 907);
}

TEST(RowStep, SampleNumbersWithoutARecordPlayNothing) {
  TestModule m;
  m.signature = "";
  m.samples = {TestSample{.words = 100, .volume = 50}};
  m.samples.resize(15);
  m.set(0, 0, 0, Cell{16, 428});  // a 15-sample module has no sample 16
  m.set(0, 0, 1, Cell{0xFF, 428});
  Engine e(m);
  // Written after the load so that the loader cannot replace it. If the engine used this record
  // for sample 16, channel 0 would show volume 63 and end 500 instead of zeros.
  e.p().samples[15] =
      SampleInfo{.dram_start = 0, .length = 500, .volume = 64};  // left over from an earlier load
  e.row();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(e.ch(c).volume, 0) << c;
    EXPECT_EQ(e.ch(c).sample_end, 0) << c;
  }
}

TEST(RowStep, TonePortamentoNotesOnlySetTheTarget) {
  // Effect 5 glides as well, but its parameter is a volume slide. The row is checked before a tick
  // runs, so the old period must still stand beside the new target.
  for (const uint8_t effect : {uint8_t(3), uint8_t(5)}) {
    Engine e(one_pattern({{0, 0, Cell{1, 428}}, {1, 0, Cell{0, 214, effect, 0x08}}}));
    e.play_row();
    e.row();
    EXPECT_EQ(e.ch(0).porta_target, 214);
    EXPECT_EQ(e.ch(0).period, 428);
    EXPECT_NE(e.ch(0).trigger_state, 2);
  }
}

TEST(RowStep, CommandsFrom7UpRestoreThePlainPeriodsFrequency) {
  struct Case {
    Cell next;
    bool restored;
  };
  for (const Case c :
       {Case{Cell{}, false}, Case{Cell{0, 0, 0x7, 0x11}, true}, Case{Cell{0, 0, 0xC, 0x30}, true},
        Case{Cell{0, 0, 0xE, 0xC5}, false}, Case{Cell{0, 0, 0xE, 0xD5}, false},
        Case{Cell{0, 0, 0xE, 0xA1}, true}, Case{Cell{0, 0, 0x6, 0x00}, false}}) {
    // Parameter 0x8F moves the vibrato by 32 a tick. Five ticks leave it at 160, away from the
    // zero points at 0 and 128, so the frequency differs from the plain one and a restore can be
    // seen.
    Engine e(one_pattern({{0, 0, Cell{1, 428, 0x4, 0x8F}}, {1, 0, c.next}}));
    e.play_row();
    const uint16_t vibrato_fc = e.ch(0).frequency;
    ASSERT_NE(vibrato_fc, fc(428));
    e.row();
    EXPECT_EQ(e.ch(0).frequency, c.restored ? fc(428) : vibrato_fc)
        << int(c.next.effect) << " " << int(c.next.parameter);
  }
}

TEST(RowStep, APatternRowOutsideThePatternMemoryReadsAsEmpty) {
  Engine e(one_pattern({{0, 0, Cell{1, 428}}}));
  // Changed after the load, because the loader sizes the pattern memory by the highest order it
  // finds and would have made room for pattern 200.
  e.p().order_table[0] = 200;  // as if the order list named a pattern the memory does not hold
  e.row();
  EXPECT_EQ(e.ch(0).period, 0);
  EXPECT_EQ(e.ch(0).trigger_state, 0);
}

// --- Effects ----------------------------------------------------------------------------------------------

std::vector<uint16_t> tick_frequencies(Engine& e, int ticks, int channel = 0) {
  // The frequency is set by the effect tick itself, so no passes are needed between the samples
  // taken here.
  std::vector<uint16_t> out;
  for (int t = 0; t < ticks; ++t) {
    e.tick();
    out.push_back(e.ch(channel).frequency);
  }
  return out;
}

TEST(Arpeggio, CyclesThroughTheThreePeriods) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0x0, 0x47}}, {1, 0, Cell{0, 0, 0x0, 0x47}}}));
  e.row();
  // The nibbles are added to the note number, not to the period: 428 is note 12, so 0x47 gives
  // notes 16 and 19, which are 339 and 285. The row plays the first entry, so tick 1 begins with
  // the second.
  EXPECT_EQ(e.ch(0).arpeggio_periods, (std::array<uint16_t, 3>{428, 339, 285}));
  EXPECT_EQ(e.ch(0).frequency, fc(428));  // the row started the note
  EXPECT_EQ(tick_frequencies(e, 5), (std::vector<uint16_t>{fc(339), fc(285), fc(428), fc(339), fc(285)}));
  e.row();  // no note: the row keeps the last tick's frequency
  EXPECT_EQ(e.ch(0).frequency, fc(285));
}

TEST(Arpeggio, NotesAboveTheTopAreLimitedTo35) {
  Engine e(one_pattern({{0, 0, Cell{1, 120, 0x0, 0xF1}}}));
  e.row();
  // Period 120 is note 34. Adding 15 gives 49 and adding 1 gives 35; both end at note 35, period
  // 113.
  EXPECT_EQ(e.ch(0).arpeggio_periods, (std::array<uint16_t, 3>{120, 113, 113}));
}

TEST(Arpeggio, ParameterZeroPlaysThePlainNote) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0x0, 0x00}}}));
  e.row();
  EXPECT_EQ(e.ch(0).arpeggio_periods, (std::array<uint16_t, 3>{428, 428, 428}));
  EXPECT_EQ(tick_frequencies(e, 3), (std::vector<uint16_t>{fc(428), fc(428), fc(428)}));
}

struct SlideCase {
  uint8_t sample;  // 1: finetune 0, 3: finetune -8
  uint16_t period;
  uint8_t effect, parameter;
  int ticks;
  uint16_t want_period;
};
// The bounds belong to the finetune: 113 to 856 for finetune 0, and 120 to 907 for -8. The start
// period is first changed to the finetuned note, so 856 with sample 3 already starts at 907.
class Slides : public ::testing::TestWithParam<SlideCase> {};
TEST_P(Slides, StopAtTheFinetunesBounds) {
  const SlideCase c = GetParam();
  Engine e(one_pattern({{0, 0, Cell{c.sample, c.period, c.effect, c.parameter}}}));
  e.row();
  for (int t = 0; t < c.ticks; ++t) e.tick();
  EXPECT_EQ(e.ch(0).period, c.want_period);
  // The frequency must follow the limited period, not the value before the limit.
  EXPECT_EQ(e.ch(0).frequency, fc(c.want_period));
}
INSTANTIATE_TEST_SUITE_P(
    UpAndDown, Slides,
    ::testing::Values(SlideCase{1, 428, 0x1, 0x10, 2, 396}, SlideCase{1, 120, 0x1, 0x05, 5, 113},
                      SlideCase{1, 113, 0x1, 0xFF, 1, 113}, SlideCase{3, 127, 0x1, 0x20, 3, 120},
                      SlideCase{1, 808, 0x2, 0x20, 5, 856}, SlideCase{3, 856, 0x2, 0x20, 5, 907},
                      SlideCase{1, 428, 0x2, 0x01, 3, 431},
                      // fine slides act once, on the row
                      SlideCase{1, 428, 0xE, 0x13, 4, 425}, SlideCase{1, 115, 0xE, 0x1F, 4, 113},
                      SlideCase{1, 850, 0xE, 0x2F, 4, 856}, SlideCase{3, 900, 0xE, 0x2F, 4, 907}));

TEST(TonePortamento, GlidesToTheTargetAndZeroContinues) {
  Engine e(one_pattern({{0, 0, Cell{1, 428}},
                        {1, 0, Cell{0, 404, 0x3, 0x05}},
                        {2, 0, Cell{0, 0, 0x3, 0x00}},
                        {3, 0, Cell{1, 381, 0x3, 0x00}}}));
  e.play_row();
  e.row();
  EXPECT_EQ(e.ch(0).porta_target, 404);
  e.tick();
  EXPECT_EQ(e.ch(0).period, 423);
  // From 423 the steps are 418, 413 and 408; the fourth would give 403, so it stops at 404.
  for (int t = 0; t < 4; ++t) e.tick();
  EXPECT_EQ(e.ch(0).period, 404);  // reached, not passed
  e.tick();
  EXPECT_EQ(e.ch(0).period, 404);
  // The remembered speed is written into the channel's parameter, so the ticks need no special
  // case for zero.
  e.row();  // 300: the last speed, 5
  EXPECT_EQ(e.ch(0).parameter, 5);
  e.tick();
  EXPECT_EQ(e.ch(0).period, 404);
  e.row();  // a new target with a sample number: glide on, no restart
  EXPECT_EQ(e.ch(0).porta_target, 381);
  EXPECT_NE(e.ch(0).trigger_state, 2);
  e.tick();
  EXPECT_EQ(e.ch(0).period, 399);
  EXPECT_EQ(e.ch(0).frequency, fc(399));
}

TEST(TonePortamento, SlidesUpInPitchWithoutPassingTheTarget) {
  Engine e(one_pattern({{0, 0, Cell{1, 120}}, {1, 0, Cell{0, 113, 0x3, 0xFF}}}));
  e.play_row();
  e.row();
  // One step of 255 from 120 would go below zero, so the glide must stop at the target before an
  // unsigned period can wrap.
  e.tick();
  EXPECT_EQ(e.ch(0).period, 113);
}

TEST(Vibrato, LowersThePeriodFirstAndRemembersSpeedAndDepth) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0x4, 0x48}}, {1, 0, Cell{0, 0, 0x4, 0x00}}}));
  e.row();
  // The speed keeps its place in the high nibble, 0x40 rather than 4, and moves the position by a
  // quarter of that, 16 a tick.
  EXPECT_EQ(e.ch(0).vibrato_speed, 0x40);
  EXPECT_EQ(e.ch(0).vibrato_depth, 8);
  std::vector<uint16_t> first_row;
  for (int t = 0; t < 5; ++t) {
    e.tick();
    // position 16, 32, ...: delta = table[4 t] * 8 >> 7
    const int delta = (vibrato_table[size_t(4 * (t + 1))] * 8) >> 7;
    EXPECT_EQ(e.ch(0).frequency, fc(uint32_t(428 - delta))) << t;
    // Vibrato changes the frequency alone. The period stays as the centre, so the swings do not
    // add up.
    EXPECT_EQ(e.ch(0).period, 428);
  }
  e.row();  // 400: the same speed and depth go on
  EXPECT_EQ(e.ch(0).parameter, 0x48);
  e.tick();
  // The five ticks before reached 80, and the new row did not reset the position, so this tick
  // makes it 96.
  EXPECT_EQ(e.ch(0).vibrato_position, 96);
  e.tick();
  e.tick();  // 128: the second half raises the period
  EXPECT_EQ(e.ch(0).vibrato_position, 128);
  EXPECT_EQ(e.ch(0).frequency, fc(428));
  e.tick();
  EXPECT_EQ(e.ch(0).frequency, fc(uint32_t(428 + ((vibrato_table[4] * 8) >> 7))));
}

TEST(Vibrato, IsClampedToThePeriodBounds) {
  Engine e(one_pattern({{0, 0, Cell{1, 113, 0x4, 0x8F}}}));
  e.row();
  // Two ticks of 32 bring the position to 64, table index 16, far enough for the swing to need the
  // limit.
  e.tick();
  e.tick();
  EXPECT_EQ(e.ch(0).frequency, fc(113));  // 113 - delta would be below the smallest period
}

TEST(Vibrato, ANewNoteResetsThePhaseARetriggerDoesNot) {
  Engine e(one_pattern(
      {{0, 0, Cell{1, 428, 0x4, 0x48}}, {1, 0, Cell{0, 0, 0xE, 0x91}}, {2, 0, Cell{1, 428, 0x4, 0x00}}}));
  e.play_row();
  const uint8_t phase = e.ch(0).vibrato_position;
  ASSERT_NE(phase, 0);
  e.row();
  e.tick();  // E91 retriggers
  EXPECT_EQ(e.ch(0).trigger_state, 2);
  EXPECT_EQ(e.ch(0).vibrato_position, phase);
  // This clears the retrigger's state before the next row. That row carries a note, so the
  // position returns to 0 on the row itself, although its parameter 0 keeps the old speed and
  // depth.
  e.passes();
  e.row();
  EXPECT_EQ(e.ch(0).vibrato_position, 0);
}

struct VolumeCase {
  uint8_t effect, parameter;
  uint8_t sample;  // 1: volume 63, 2: volume 20
  int ticks;
  uint16_t want;
};
class VolumeEffects : public ::testing::TestWithParam<VolumeCase> {};
// The tick count tells the two kinds apart: 0xA, 0x5 and 0x6 act on each tick, while 0xC, 0xEA and
// 0xEB act once on the row. From volume 20, 0xA12 gives 20 + 5 * 1 = 25, but 0xEA5 gives 25
// however many ticks follow.
TEST_P(VolumeEffects, StayWithin0To63) {
  const VolumeCase c = GetParam();
  Engine e(one_pattern({{0, 0, Cell{c.sample, 428, c.effect, c.parameter}}}));
  e.row();
  for (int t = 0; t < c.ticks; ++t) e.tick();
  EXPECT_EQ(e.ch(0).volume, c.want);
}
INSTANTIATE_TEST_SUITE_P(Slides, VolumeEffects,
                         ::testing::Values(VolumeCase{0xA, 0x12, 2, 5, 25},  // the high nibble wins
                                           VolumeCase{0xA, 0x05, 2, 3, 5}, VolumeCase{0xA, 0x0F, 2, 5, 0},
                                           VolumeCase{0xA, 0xF0, 2, 5, 63},
                                           VolumeCase{0x5, 0x12, 2, 5, 15},  // both nibbles: 1 - 2 per tick
                                           VolumeCase{0x6, 0x30, 2, 5, 35}, VolumeCase{0x6, 0x0F, 2, 5, 0},
                                           VolumeCase{0xC, 0x40, 2, 0, 63}, VolumeCase{0xC, 0xFF, 2, 0, 63},
                                           VolumeCase{0xC, 0x3F, 2, 0, 63}, VolumeCase{0xC, 0x10, 1, 3, 16},
                                           VolumeCase{0xE, 0xA5, 2, 3, 25}, VolumeCase{0xE, 0xAF, 1, 0, 63},
                                           VolumeCase{0xE, 0xB5, 2, 3, 15}, VolumeCase{0xE, 0xBF, 2, 0, 5},
                                           VolumeCase{0xE, 0xBF, 2, 1, 5}));

TEST(SpeedAndTempo, SetTheRowLengthOrTheTickRate) {
  struct Case {
    uint8_t parameter;
    uint16_t speed, countdown;
    uint32_t increment;
  };
  for (const Case c :
       {Case{0x00, 6, 6, 0}, Case{0x01, 1, 1, 0}, Case{0x1F, 31, 31, 0}, Case{0x20, 6, 6, 51'539'607},
        Case{0x7D, 6, 6, 214'748'364}, Case{0xFF, 6, 6, 438'086'664}}) {
    Engine e(one_pattern({{0, 0, Cell{0, 0, 0xF, c.parameter}}}));
    // Zero serves as a marker: if it is still there after the row, the parameter was taken as a
    // speed and the tick rate was left alone. From 0x20 up it is the other way round.
    e.p().tick_increment = 0;
    e.row();
    EXPECT_EQ(e.p().song_speed, c.speed) << int(c.parameter);
    EXPECT_EQ(e.p().tick_countdown, c.countdown) << int(c.parameter);
    EXPECT_EQ(e.p().tick_increment, c.increment) << int(c.parameter);
  }
}

TEST(Retrigger, RepeatsEveryXTicksAndE90DoesNothing) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0xE, 0x92}}, {0, 1, Cell{1, 428, 0xE, 0x90}}}));
  // Speed 7 gives six effect ticks, enough for three restarts with parameter 2, at ticks 2, 4 and
  // 6.
  e.p().song_speed = 7;
  e.row();
  e.passes();
  std::vector<int> starts, starts_e90;
  for (int t = 1; t < 7; ++t) {
    e.tick();
    // Read between the tick and the passes: the passes clear the state, so each entry belongs to
    // its own tick and the row's own note start is not counted.
    starts.push_back(e.ch(0).trigger_state);
    starts_e90.push_back(e.ch(1).trigger_state);
    e.passes();
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 2, 0, 2, 0, 2}));
  EXPECT_EQ(starts_e90, (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST(NoteCut, StopsTheVoiceAdvancingAtTickX) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0xE, 0xC2}}, {0, 1, Cell{1, 428, 0xE, 0xC0}}}));
  e.row();
  e.tick();
  EXPECT_EQ(e.ch(0).frequency, fc(428));
  e.tick();
  EXPECT_EQ(e.ch(0).period, 0);
  EXPECT_EQ(e.ch(0).frequency, 0);
  EXPECT_EQ(e.ch(0).volume, 63);  // the volume stays
  // Effect ticks count from 1, so a cut set for tick 0 finds no tick to act on.
  for (int t = 0; t < 4; ++t) e.tick();
  EXPECT_EQ(e.ch(1).frequency, fc(428));  // EC0 never matches
}

TEST(NoteCut, LaterSlidesStartFromPeriod0) {
  struct Case {
    Cell next;
    int ticks;
    uint16_t period, frequency;
  };
  for (const Case c :
       {Case{Cell{0, 0, 0x1, 0x01}, 1, 113, fc(113)}, Case{Cell{0, 0, 0xE, 0x11}, 0, 113, fc(113)},
        Case{Cell{0, 0, 0x2, 0x20}, 2, 64, 0},  // below 108: frequency control 0
        Case{Cell{0, 0, 0x2, 0x40}, 3, 192, fc(192)}, Case{Cell{0, 0, 0xE, 0x2F}, 0, 15, 0}}) {
    // The cut leaves period 0 as the start for the next row. Sliding up goes below the smallest
    // period and is limited to 113. Sliding down is not raised to that bound: 2 * 0x20 stays at
    // 64, and 3 * 0x40 gives 192.
    Engine e(one_pattern({{0, 0, Cell{1, 428, 0xE, 0xC1}}, {1, 0, c.next}}));
    e.play_row();
    ASSERT_EQ(e.ch(0).period, 0);
    e.row();
    for (int t = 0; t < c.ticks; ++t) e.tick();
    EXPECT_EQ(e.ch(0).period, c.period) << int(c.next.effect) << " " << int(c.next.parameter);
    EXPECT_EQ(e.ch(0).frequency, c.frequency) << int(c.next.effect);
  }
}

TEST(NoteCut, AVibratoAfterACutIsClampedToTheBounds) {
  Engine e(one_pattern({{0, 0, Cell{1, 428, 0xE, 0xC1}}, {1, 0, Cell{0, 0, 0x4, 0x44}}}));
  e.play_row();
  e.row();
  // The swing is taken from period 0, so the result falls below the range and is limited to 113.
  e.tick();
  EXPECT_EQ(e.ch(0).frequency, fc(113));
}

TEST(NoteDelay, StartsTheNoteAtTickX) {
  Engine e(
      one_pattern({{0, 0, Cell{1, 428}}, {1, 0, Cell{1, 214, 0xE, 0xD3}}, {2, 0, Cell{0, 0, 0xE, 0xD2}}}));
  e.play_row();
  // The delayed row leaves the old note sounding: period 428 stays and nothing is triggered until
  // tick 3.
  e.row();
  EXPECT_EQ(e.ch(0).trigger_state, 0);
  EXPECT_EQ(e.ch(0).period, 428);
  e.passes();
  e.tick();
  e.tick();
  EXPECT_EQ(e.ch(0).trigger_state, 0);
  e.tick();
  EXPECT_EQ(e.ch(0).trigger_state, 2);
  EXPECT_EQ(e.ch(0).period, 214);
  EXPECT_EQ(e.ch(0).frequency, fc(214));
  EXPECT_EQ(e.ch(0).vibrato_position, 0);
  // Without a note, ED restarts the voice with the last note read on the channel.
  e.passes();
  // With the three before, these two make up the row's five ticks. The state was cleared just
  // before them, so the 2 found at the end comes from the delay in the next row.
  e.tick();
  e.tick();
  e.row();
  e.tick();
  e.tick();
  EXPECT_EQ(e.ch(0).trigger_state, 2);
  EXPECT_EQ(e.ch(0).period, 214);
}

TEST(IgnoredCommands, PlayTheRowOnceAtNormalSpeed) {
  for (const Cell cell : {Cell{1, 428, 0xE, 0x62}, Cell{1, 428, 0xE, 0xE5}, Cell{1, 428, 0xE, 0x41},
                          Cell{1, 428, 0x7, 0x44}, Cell{1, 428, 0x8, 0x80}, Cell{1, 428, 0xE, 0x05}}) {
    TestModule m = one_pattern({{0, 0, cell}});
    m.song_length = 2;
    m.orders = {0, 1};
    // A whole row is played, so an effect that acted on a later tick would show in the frequency
    // or volume, and one that repeated or held the row would show in the row counter or speed.
    Engine e(m);
    e.play_row();
    EXPECT_EQ(e.p().pattern_row, 1);
    EXPECT_EQ(e.p().song_speed, 6);
    EXPECT_EQ(e.ch(0).frequency, fc(428));
    EXPECT_EQ(e.ch(0).volume, 63);
  }
}

TEST(SampleOffset, IsLimitedToTheSampleAndClearedByPassB) {
  struct Case {
    Cell cell;
    uint16_t offset;
  };
  // The parameter counts steps of 256 bytes and the limit is the last byte. For sample 1, 0x20
  // asks for 8192 of 4000 bytes and gets 3999; for sample 2, 0x07 gives 1792, which fits in 2000.
  for (const Case c : {Case{Cell{1, 428, 0x9, 0x08}, 0x800}, Case{Cell{1, 428, 0x9, 0x20}, 3999},
                       Case{Cell{2, 428, 0x9, 0x07}, 0x700}, Case{Cell{2, 428, 0x9, 0x08}, 1999},
                       // Deliberate: a channel without a sample has end 0 and keeps offset 0.
                       Case{Cell{0, 0, 0x9, 0x05}, 0}}) {
    Engine e(one_pattern({{0, 0, c.cell}}));
    e.row();
    EXPECT_EQ(e.ch(0).sample_offset, c.offset) << int(c.cell.parameter);
    e.passes();
    EXPECT_EQ(e.ch(0).sample_offset, 0);
    EXPECT_EQ(e.ch(0).trigger_state, 0);
  }
}

TEST(SampleSwitch, AChannelThatNeverHadASampleStartsAtOffset0) {
  Engine e(one_pattern({{0, 0, Cell{2, 0}}}));
  e.row();
  EXPECT_EQ(e.ch(0).trigger_state, 1);
  // Sample numbers start at 1, so 0 here means there was no earlier sample. The passes must handle
  // the change without an old sample to refer to, and still use up the request.
  EXPECT_EQ(e.ch(0).previous_sample, 0);
  e.passes();
  EXPECT_EQ(e.ch(0).trigger_state, 0);
}

}  // namespace
}  // namespace zorvante
