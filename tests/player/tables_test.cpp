// The lookup tables and the driver's register sequences for volumes and pans.
#include "player/tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "player/effects.h"
#include "player/gus_driver.h"
#include "tests/player/port_recorder.h"

namespace zorvante {
namespace {

struct PeriodCase {
  uint32_t period;
  uint16_t fc;
};
class FrequencyTable : public ::testing::TestWithParam<PeriodCase> {};
TEST_P(FrequencyTable, HoldsTheDocumentedEntry) {
  EXPECT_EQ(frequency_table[GetParam().period], GetParam().fc);
}
// Halving the period doubles the entry: 856 gives 138 and 428 gives 276. 108 is the smallest
// period with a pitch; 107, 50 and 0 hold 0.
INSTANTIATE_TEST_SUITE_P(Periods, FrequencyTable,
                         ::testing::Values(PeriodCase{428, 276}, PeriodCase{856, 138}, PeriodCase{113, 1045},
                                           PeriodCase{108, 1094}, PeriodCase{907, 130}, PeriodCase{107, 0},
                                           PeriodCase{0, 0}, PeriodCase{50, 0}));

TEST(FrequencyTable, EveryPeriodBelow108HoldsStillAndHigherPeriodsFallInPitch) {
  for (uint32_t p = 0; p < 108; ++p) EXPECT_EQ(frequency_table[p], 0) << p;
  // Starts at 109 because entry 108 is the first nonzero one and so lies above entry 107. Equal
  // neighbours are allowed, since close periods can round to the same value.
  for (uint32_t p = 109; p < frequency_table.size(); ++p)
    EXPECT_LE(frequency_table[p], frequency_table[p - 1]) << p;
}

struct NoteCase {
  uint32_t first, last;
  int note;
};
class NoteIndex : public ::testing::TestWithParam<NoteCase> {};
TEST_P(NoteIndex, MapsAPeriodRangeToOneNote) {
  for (uint32_t p = GetParam().first; p <= GetParam().last; ++p)
    EXPECT_EQ(note_of_period(p), GetParam().note) << p;
}
// A period between two notes belongs to the lower-pitched one: 428 is exactly note 12, while 429
// already counts as note 11, whose range ends at 453. Periods of 113 and less, 0 included, give
// the highest note, 35.
INSTANTIATE_TEST_SUITE_P(Ranges, NoteIndex,
                         ::testing::Values(NoteCase{0, 113, 35}, NoteCase{809, 856, 0},
                                           NoteCase{429, 453, 11}, NoteCase{428, 428, 12},
                                           // beyond the table: the lowest note
                                           NoteCase{857, 4095, 0}));

TEST(PeriodTable, RowsRunFromTheLargestToTheSmallestPeriodOfTheirFinetune) {
  struct Bounds {
    int row;
    uint16_t largest, smallest;
  };
  // Rows 8 to 15 are the negative finetunes, -8 to -1, so row 8 holds longer periods than row 0
  // and row 7 shorter ones. The extremes here, 108 and 907, both have a nonzero entry in the
  // frequency table.
  for (const Bounds b :
       {Bounds{0, 856, 113}, Bounds{7, 814, 108}, Bounds{8, 907, 120}, Bounds{15, 862, 114}}) {
    EXPECT_EQ(period_table[size_t(b.row)].front(), b.largest) << b.row;
    EXPECT_EQ(period_table[size_t(b.row)].back(), b.smallest) << b.row;
  }
  for (const auto& row : period_table)
    for (size_t i = 1; i < row.size(); ++i) EXPECT_LT(row[i], row[i - 1]);
}

TEST(VibratoTable, IsHalfASineOf255) {
  // 32 steps cover the half wave: entry 8 is 180 (255 * 0.707) and entry 16 is the peak, 255.
  for (size_t i = 0; i < vibrato_table.size(); ++i)
    EXPECT_EQ(vibrato_table[i], int(std::lround(255.0 * std::sin(double(i) * M_PI / 32.0)))) << i;
}

struct VolumeCase {
  uint16_t volume, master_scale, gf1;
};
class VolumeMapping : public ::testing::TestWithParam<VolumeCase> {};
TEST_P(VolumeMapping, ScalesByTheChannelCount) {
  EXPECT_EQ(gf1_volume(GetParam().volume, GetParam().master_scale), GetParam().gf1);
}
// The volume is scaled by master_scale / 64 and rounded before the table lookup. 63 at scale 32 is
// 31.5, so it takes entry 32 and gives 53664, the same as volume 32 at scale 64. Volume 0 gives
// 20000 at each of the three scales.
INSTANTIATE_TEST_SUITE_P(
    FourSixEight, VolumeMapping,
    ::testing::Values(VolumeCase{63, 64, 57216}, VolumeCase{63, 48, 55440}, VolumeCase{63, 32, 53664},
                      VolumeCase{0, 64, 20000}, VolumeCase{0, 48, 20000}, VolumeCase{0, 32, 20000},
                      // halves round up: 1 * 48 / 64 = 0.75 -> entry 1; 1 * 32 / 64 = 0.5 -> entry 1
                      VolumeCase{1, 48, 39120}, VolumeCase{1, 32, 39120}, VolumeCase{32, 64, 53664},
                      VolumeCase{2, 48, 41376}));

TEST(VolumeTable, RisesAndKeepsItsLowNibbleClear) {
  // The rise is strict, so no two volumes share an entry. The clear low nibble matches the chip's
  // volume, which is held in the top 12 bits of the word.
  for (size_t i = 1; i < volume_table.size(); ++i) EXPECT_GT(volume_table[i], volume_table[i - 1]);
  for (const uint16_t v : volume_table) EXPECT_EQ(v & 0xF, 0);
}

struct TempoCase {
  uint8_t tempo;
  uint32_t ticks, increment;
};
class Tempo : public ::testing::TestWithParam<TempoCase> {};
// The tick rate is tempo * 2 / 5 with the fraction dropped, so 126 (50.4) runs like 125 and 32
// (12.8) gives 12. The increment is that rate * 2^32 / 1000, also rounded down: 50 gives
// 214,748,364.
TEST_P(Tempo, GivesAWholeTickRate) {
  EXPECT_EQ(ticks_per_second(GetParam().tempo), GetParam().ticks);
  EXPECT_EQ(tick_increment_for(ticks_per_second(GetParam().tempo)), GetParam().increment);
}
INSTANTIATE_TEST_SUITE_P(Values, Tempo,
                         ::testing::Values(TempoCase{125, 50, 214'748'364}, TempoCase{126, 50, 214'748'364},
                                           TempoCase{255, 102, 438'086'664}, TempoCase{32, 12, 51'539'607}));

constexpr uint16_t k_base = 0x240;
using Rec = test::PortRecorder::RegisterWrite;

// Register 0x0D controls the ramp, 0x07 and 0x08 hold its lower and upper limits and 0x09 is the
// current volume. The ramp is stopped with 3 before anything else changes and is started last,
// once both limits are in place.
TEST(SetVolume, EqualHighBytesSetTheVolumeDirectlyOtherwiseRamp) {
  struct Case {
    uint16_t from, to;
    std::vector<Rec> expected;
  };
  const std::vector<Case> cases{
      // 53312 and 53440 share the high byte 0xD0: stop the ramp, write the target.
      {53312, 53440, {{0, 0x0D, 3}, {0, 0x09, 53440}}},
      {53440, 53312, {{0, 0x0D, 3}, {0, 0x09, 53312}}},
      // Up: start byte 0x4E (20000), end byte 0xDF (57216) through word writes, direction 0.
      {20000, 57216, {{0, 0x0D, 3}, {0, 0x07, 20000}, {0, 0x08, 57216}, {0, 0x0D, 0x00}}},
      // Down: the limits swap and the direction bit is set.
      {57216, 20000, {{0, 0x0D, 3}, {0, 0x07, 20000}, {0, 0x08, 57216}, {0, 0x0D, 0x40}}},
  };
  for (const Case& c : cases) {
    test::PortRecorder bus;
    BasicGusPorts<test::PortRecorder> gus(bus, k_base);
    // The recorder tags register writes with the last selected voice and begins at -1, so the
    // voice has to be selected first.
    gus.select_voice(0);
    gus.set_volume(c.from, c.to);
    EXPECT_EQ(bus.register_writes(k_base), c.expected) << c.from << " -> " << c.to;
    // The ramp limits go as words whose high bytes are the limits.
    for (const auto& w : bus.writes) {
      if (w.port == k_base + 0x104) {
        EXPECT_TRUE(w.word);
      }
    }
  }
}

TEST(RampDown, AlwaysRampsEvenAtEqualHighBytes) {
  test::PortRecorder bus;
  BasicGusPorts<test::PortRecorder> gus(bus, k_base);
  gus.select_voice(3);
  gus.ramp_down(20000);
  // Both limits are 20000, the entry for volume 0. set_volume would write such a volume directly;
  // here the full sequence is still expected, with the direction bit set.
  const std::vector<Rec> expected{{3, 0x0D, 3}, {3, 0x07, 20000}, {3, 0x08, 20000}, {3, 0x0D, 0x40}};
  EXPECT_EQ(bus.register_writes(k_base), expected);
}

TEST(Pans, EachChannelCountHasItsRow) {
  struct Case {
    int channels;
    std::vector<uint8_t> pans;
  };
  // Pans run from 0 on the left to 15 on the right, so 6 is a little left of the middle and 9 a
  // little right. No voice is selected beforehand: set_pans has to select voices 0 up to the
  // channel count itself, in order.
  for (const Case& c :
       {Case{4, {6, 9, 9, 6}}, Case{6, {6, 6, 9, 9, 9, 6}}, Case{8, {6, 6, 9, 9, 9, 9, 6, 6}}}) {
    test::PortRecorder bus;
    BasicGusPorts<test::PortRecorder> gus(bus, k_base);
    gus.set_pans(c.channels);
    std::vector<Rec> expected;
    for (int v = 0; v < c.channels; ++v) expected.push_back({v, 0x0C, c.pans[size_t(v)]});
    EXPECT_EQ(bus.register_writes(k_base), expected) << c.channels;
  }
}

TEST(VoiceAddress, SplitsA24BitAddressIntoTheRegisterHalves) {
  struct Case {
    uint32_t address;
    uint16_t high, low;
  };
  // The high half is address >> 7 and the low half is the remaining seven bits << 9. For 0x40FFF
  // that is 0x81F and 0x7F << 9 = 0xFE00; at 0x80 the low half is back to 0 and the high half
  // becomes 1.
  for (const Case c :
       {Case{0, 0, 0}, Case{0x7F, 0, 0xFE00}, Case{0x80, 1, 0}, Case{0x40FFF, 0x081F, 0xFE00}}) {
    EXPECT_EQ(address_high(c.address), c.high) << c.address;
    EXPECT_EQ(address_low(c.address), c.low) << c.address;
  }
}

TEST(Delay, IsSixReadsOfTheMixControlPort) {
  test::PortRecorder bus;
  BasicGusPorts<test::PortRecorder> gus(bus, k_base);
  gus.start_voice(8);
  // The count is cumulative: 6 after start_voice, unchanged by set_end_and_loop, then 12 because
  // set_position adds one more delay.
  EXPECT_EQ(bus.reads, 6);
  gus.set_end_and_loop(100, 50);
  EXPECT_EQ(bus.reads, 6);  // no delay after the end and loop addresses
  gus.set_position(100);
  EXPECT_EQ(bus.reads, 12);
}

}  // namespace
}  // namespace zorvante
