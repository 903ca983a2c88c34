// The GF1 sound chip on its own: driven through its ports at chosen moments of the clock, its output caught
// from the sink.
#include "platform/gf1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

constexpr uint16_t k_base = 0x220;
constexpr int64_t k_second_ns = 1'000'000'000;

// Output sample k at `voices` active voices happens at k * voices / 617,400 s. This is the last whole
// nanosecond not after it: a write then lands on sample k, and a read then sees the k samples before it.
int64_t sample_ns(int64_t k, int voices = 20) {
  return k * voices * k_second_ns / Gf1::k_voice_clock_hz;
}

// What a voice is set to play.
struct Note {
  uint32_t start = 0;  // byte addresses
  uint32_t loop_start = 0;
  uint32_t end = 0;
  uint16_t frequency = 1024;  // one byte per output sample
  uint16_t volume = 0xFFF0;   // the loudest volume word
  uint8_t pan = 0;            // left only
  uint8_t mode = 0;           // 0 once, 8 loop
};

// A chip and what it sent to its sink, with the register sequences of a driver.
struct ChipBench {
  ChipBench() : chip(k_base) {
    chip.set_sink([this](std::span<const int16_t> stereo, int rate_hz) {
      out.insert(out.end(), stereo.begin(), stereo.end());
      rates.push_back(rate_hz);
    });
  }

  void select(uint8_t reg, int64_t t) { chip.write8(k_base + 0x103, reg, t); }
  void reg8(uint8_t reg, uint8_t value, int64_t t = 0) {
    select(reg, t);
    chip.write8(k_base + 0x105, value, t);
  }
  void reg16(uint8_t reg, uint16_t value, int64_t t = 0) {
    select(reg, t);
    chip.write16(k_base + 0x104, value, t);
  }
  uint8_t read8(uint8_t reg, int64_t t = 0) {
    select(reg, t);
    return chip.read8(k_base + 0x105, t);
  }
  uint16_t read16(uint8_t reg, int64_t t = 0) {
    select(reg, t);
    return chip.read16(k_base + 0x104, t);
  }
  void voice(int v, int64_t t = 0) { chip.write8(k_base + 0x102, uint8_t(v), t); }
  void poke(uint32_t address, uint8_t value) {
    reg16(0x43, uint16_t(address & 0xFFFF));
    reg8(0x44, uint8_t(address >> 16));
    chip.write8(k_base + 0x107, value, 0);
  }
  uint8_t peek(uint32_t address) {
    reg16(0x43, uint16_t(address & 0xFFFF));
    reg8(0x44, uint8_t(address >> 16));
    return chip.read8(k_base + 0x107, 0);
  }
  void fill(uint32_t address, std::span<const int8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) poke(address + uint32_t(i), uint8_t(bytes[i]));
  }
  // Run, DAC on, output on, `voices` active.
  void power_up(int voices = 20, int64_t t = 0) {
    reg8(0x4C, 7, t);
    reg8(0x0E, uint8_t(0xC0 | (voices - 1)), t);
    chip.write8(k_base, 1, t);
  }
  void set_address(uint8_t high_reg, uint32_t address, int64_t t) {
    reg16(high_reg, uint16_t(address >> 7), t);
    reg16(uint8_t(high_reg + 1), uint16_t((address & 0x7F) << 9), t);
  }
  void play(int v, const Note& n, int64_t t = 0) {
    voice(v, t);
    reg8(0x00, 3, t);
    set_address(0x0A, n.start, t);
    set_address(0x02, n.loop_start, t);
    set_address(0x04, n.end, t);
    reg16(0x01, n.frequency, t);
    reg16(0x09, n.volume, t);
    reg8(0x0C, n.pan, t);
    reg8(0x0D, 3, t);
    reg8(0x00, n.mode, t);
  }
  // Byte address of the selected voice's position, as a driver reads it.
  uint32_t position(int64_t t) {
    const uint16_t high = read16(0x8A, t);
    const uint16_t low = read16(0x8B, t);
    return uint32_t(high) << 7 | ((low >> 9) & 0x7F);
  }
  size_t frames() const { return out.size() / 2; }
  int left(size_t k) const { return out[2 * k]; }
  int right(size_t k) const { return out[2 * k + 1]; }
  double energy(size_t first, size_t count, int channel) const {
    double sum = 0;
    for (size_t k = first; k < first + count; ++k)
      sum += double(out[2 * k + size_t(channel)]) * out[2 * k + size_t(channel)];
    return sum;
  }
  int zero_crossings(size_t first, size_t count) const {
    int crossings = 0;
    for (size_t k = first + 1; k < first + count; ++k) crossings += (left(k - 1) < 0) != (left(k) < 0);
    return crossings;
  }

  Gf1 chip;
  std::vector<int16_t> out;
  std::vector<int> rates;
};

class Gf1Test : public ::testing::Test, public ChipBench {};

// A square wave of 32 bytes: 16 high, 16 low.
std::vector<int8_t> square_wave() {
  std::vector<int8_t> wave(32, 100);
  std::fill(wave.begin() + 16, wave.end(), int8_t(-100));
  return wave;
}

// ---- Output rate ----

struct RateCase {
  uint8_t active_voices_register;
  int voices;
  int rate_hz;  // as the card's documentation lists them
};

class Gf1RateTest : public Gf1Test, public ::testing::WithParamInterface<RateCase> {};

TEST_P(Gf1RateTest, ActiveVoicesSetTheOutputRate) {
  const RateCase c = GetParam();
  reg8(0x0E, c.active_voices_register);
  EXPECT_EQ(chip.active_voices(), c.voices);
  EXPECT_EQ(chip.output_rate_hz(), c.rate_hz);
  EXPECT_EQ(read8(0x8E), c.active_voices_register);
  // Ten seconds hold exactly the samples whose moments fall before their end, whatever the fraction.
  chip.run_until(10 * k_second_ns);
  const int64_t expected = (10 * Gf1::k_voice_clock_hz + c.voices - 1) / c.voices;
  EXPECT_EQ(int64_t(frames()), expected);
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.back(), c.rate_hz);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, Gf1RateTest,
    ::testing::Values(RateCase{0xC0, 14, 44100}, RateCase{0xC5, 14, 44100}, RateCase{0xCD, 14, 44100},
                      RateCase{0xCE, 15, 41160}, RateCase{0xCF, 16, 38587}, RateCase{0xD0, 17, 36317},
                      RateCase{0xD1, 18, 34300}, RateCase{0xD2, 19, 32494}, RateCase{0xD3, 20, 30870},
                      RateCase{0xD4, 21, 29400}, RateCase{0xD5, 22, 28063}, RateCase{0xD6, 23, 26843},
                      RateCase{0xD7, 24, 25725}, RateCase{0xD8, 25, 24696}, RateCase{0xD9, 26, 23746},
                      RateCase{0xDA, 27, 22866}, RateCase{0xDB, 28, 22050}, RateCase{0xDC, 29, 21289},
                      RateCase{0xDD, 30, 20580}, RateCase{0xDE, 31, 19916}, RateCase{0xDF, 32, 19293}));

TEST_F(Gf1Test, RateChangeKeepsTheSampleClockExact) {
  // 14 voices until half a second (sample 22,050 exactly), then 20: one second later exactly 30,870 more.
  chip.run_until(k_second_ns / 4);
  reg8(0x0E, 0xD3, k_second_ns / 2);
  chip.run_until(3 * k_second_ns / 2);
  EXPECT_EQ(frames(), 22'050u + 30'870u);
  EXPECT_EQ(rates.front(), 44'100);
  EXPECT_EQ(rates.back(), 30'870);
}

// ---- DRAM ----

TEST_F(Gf1Test, DramPokeAndPeekWrapAtOneMegabyte) {
  struct Case {
    uint32_t written_at, value, read_at;
  };
  const Case cases[] = {{0x00000, 0x55, 0x00000},
                        {0x12345, 0xA7, 0x12345},
                        {0xFFFFF, 0x01, 0xFFFFF},
                        {0x100010, 0x3C, 0x00010},
                        {0x0F0020, 0xC3, 0xFF0020}};
  for (const Case& c : cases) {
    poke(c.written_at, uint8_t(c.value));
    EXPECT_EQ(peek(c.read_at), c.value) << std::hex << c.written_at;
    EXPECT_EQ(chip.dram(c.read_at), c.value);
  }
  // Neighbours are untouched: no auto-increment.
  EXPECT_EQ(chip.dram(0x12344), 0);
  EXPECT_EQ(chip.dram(0x12346), 0);
}

TEST(Gf1MachineTest, PortProbeFindsTheCardOnlyAtItsBase) {
  Machine machine(MachineConfig{.gus_base = 0x240});
  const auto probe = [&](uint16_t b) {
    machine.out8(uint16_t(b + 0x103), 0x43);
    machine.out16(uint16_t(b + 0x104), 0);
    machine.out8(uint16_t(b + 0x105), 0);
    machine.out8(uint16_t(b + 0x107), 0x55);
    for (int i = 0; i < 6; ++i) machine.in8(uint16_t(b + 0xE0));
    return machine.in8(uint16_t(b + 0x107));
  };
  EXPECT_NE(probe(0x220), 0x55);
  EXPECT_EQ(probe(0x240), 0x55);
  EXPECT_EQ(machine.gf1()->dram(0), 0x55);
}

// ---- Pitch, loop and end ----

TEST_F(Gf1Test, LoopedSquareWavePlaysAtThePitchOfItsFrequencyControl) {
  fill(0x1000, square_wave());
  poke(0x1000 + 32, 100);  // guard byte: the loop's first byte again
  power_up();
  for (const uint16_t fc : {uint16_t(138), uint16_t(276), uint16_t(1024), uint16_t(1045), uint16_t(3000)}) {
    out.clear();
    const int64_t t0 = chip.samples_rendered();
    play(0, Note{.start = 0x1000, .loop_start = 0x1000, .end = 0x1000 + 32, .frequency = fc, .mode = 8},
         sample_ns(t0));
    chip.run_until(sample_ns(t0 + 30'870));
    // The voice advances fc / 1024 bytes per output sample; the wave repeats every 32 bytes.
    const double hz = 30'870.0 * fc / 1024.0 / 32.0;
    EXPECT_NEAR(zero_crossings(0, 30'870), 2 * hz, 2.0) << "fc " << fc;
  }
}

// Decodes the bytes a voice played at FC 1024 (no interpolation) from its left output.
std::vector<int> played_bytes(const std::vector<int16_t>& out, double per_byte, size_t count) {
  std::vector<int> bytes;
  for (size_t k = 0; k < count; ++k) bytes.push_back(int(std::lround(out[2 * k] / per_byte)));
  return bytes;
}

TEST_F(Gf1Test, VoiceLoopsOrStopsAtTheEndAddress) {
  // Bytes 1..12 at 0x2000; the voice plays 0x2000 .. end 0x200A, looping back to 0x2004.
  for (uint32_t i = 0; i < 12; ++i) poke(0x2000 + i, uint8_t(i + 1));
  power_up();
  struct Case {
    uint8_t mode;
    std::vector<int> bytes;  // the first 20 samples
    bool stopped;
  };
  const Case cases[] = {
      {8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 5, 6, 7, 8, 9, 10, 5, 6, 7, 8}, false},
      {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    out.clear();
    const int64_t t0 = chip.samples_rendered();
    play(0, Note{.start = 0x2000, .loop_start = 0x2004, .end = 0x200A, .mode = c.mode}, sample_ns(t0));
    chip.run_until(sample_ns(t0 + 20));
    const double per_byte = left(0);  // the level of byte value 1
    EXPECT_EQ(played_bytes(out, per_byte, 20), c.bytes) << "mode " << int(c.mode);
    EXPECT_EQ((read8(0x80, sample_ns(t0 + 20)) & 1) != 0, c.stopped);
    if (c.stopped) {
      EXPECT_EQ(position(sample_ns(t0 + 20)), 0x200Au);  // held at the end
    } else {
      EXPECT_LT(position(sample_ns(t0 + 20)), 0x200Au);
    }
  }
}

TEST_F(Gf1Test, InterpolationReachesIntoTheByteAfterTheEnd) {
  // Eight silent bytes looped at half speed: the last output of each pass lies halfway toward the byte after
  // the end, so whatever the loader put there is heard.
  power_up();
  for (const int guard : {100, -100, 0}) {
    out.clear();
    poke(0x3008, uint8_t(int8_t(guard)));
    const int64_t t0 = chip.samples_rendered();
    play(0, Note{.start = 0x3000, .loop_start = 0x3000, .end = 0x3008, .frequency = 512, .mode = 8},
         sample_ns(t0));
    chip.run_until(sample_ns(t0 + 32));
    for (size_t k = 0; k < 32; ++k) {
      // Positions 0, 0.5, ..., 7.5: sample 15 of each 16 sits at 7.5.
      if (k % 16 == 15) {
        EXPECT_EQ(left(k) > 0, guard > 0) << k;
        EXPECT_EQ(left(k) < 0, guard < 0) << k;
      } else {
        EXPECT_EQ(left(k), 0) << k;
      }
    }
  }
  // Half of the guard byte's level: compare with the byte played straight.
  out.clear();
  poke(0x3100, 100);
  const int64_t t0 = chip.samples_rendered();
  poke(0x3008, 100);
  play(0, Note{.start = 0x3000, .loop_start = 0x3000, .end = 0x3008, .frequency = 512, .mode = 8},
       sample_ns(t0));
  chip.run_until(sample_ns(t0 + 16));
  const int half = left(15);
  out.clear();
  const int64_t t1 = chip.samples_rendered();
  play(0, Note{.start = 0x3100, .loop_start = 0x3100, .end = 0x3101, .mode = 8}, sample_ns(t1));
  chip.run_until(sample_ns(t1 + 1));
  EXPECT_NEAR(half, left(0) / 2.0, 1.0);
}

// ---- Volume ----

struct RampCase {
  uint8_t rate;        // class in bits 7-6, increment in 5-0
  uint16_t from;       // 12-bit volume at the start
  uint8_t start, end;  // limits
  uint8_t direction;   // 0x00 up, 0x40 down
  int samples_per_step;
};

class Gf1RampTest : public Gf1Test, public ::testing::WithParamInterface<RampCase> {};

TEST_P(Gf1RampTest, RampMovesAtItsRateClassAndStopsAtTheLimit) {
  const RampCase c = GetParam();
  power_up();
  voice(3);
  reg8(0x06, c.rate);
  reg16(0x09, uint16_t(c.from << 4));
  reg8(0x07, c.start);
  reg8(0x08, c.end);
  reg8(0x0D, c.direction);
  const int increment = c.rate & 0x3F;
  const bool up = c.direction == 0;
  const int limit = (up ? c.end : c.start) << 4;
  const int distance = std::abs(limit - c.from);
  const int steps = (distance + increment - 1) / increment;
  for (int step = 0; step < steps; ++step) {
    // Just before and at the step's sample the volume reads the values around the step.
    const int64_t k = int64_t(step + 1) * c.samples_per_step;
    const int expected_before = c.from + (up ? 1 : -1) * increment * step;
    EXPECT_EQ(read16(0x89, sample_ns(k - 1)) >> 4, expected_before) << "step " << step;
    EXPECT_EQ(read8(0x8D, sample_ns(k - 1)) & 1, 0) << "ramp still running at step " << step;
    const int expected = step + 1 == steps ? limit : c.from + (up ? 1 : -1) * increment * (step + 1);
    EXPECT_EQ(read16(0x89, sample_ns(k)) >> 4, expected) << "step " << step;
  }
  const int64_t after = int64_t(steps + 10) * c.samples_per_step;
  EXPECT_EQ(read16(0x89, sample_ns(after)) >> 4, limit);
  EXPECT_EQ(read8(0x8D, sample_ns(after)) & 1, 1) << "the ramp stops itself";
}

INSTANTIATE_TEST_SUITE_P(Ramps, Gf1RampTest,
                         ::testing::Values(RampCase{0x3F, 0x400, 0x10, 0x80, 0x00, 1},
                                           RampCase{0x7F, 0x400, 0x10, 0x80, 0x00, 8},
                                           RampCase{0x85, 0x700, 0x10, 0x78, 0x00, 64},
                                           RampCase{0xC8, 0x7F0, 0x78, 0x80, 0x00, 512},
                                           RampCase{0x3F, 0xDF8, 0x4E, 0xDF, 0x40, 1},
                                           RampCase{0x50, 0x900, 0x80, 0xFF, 0x40, 8},
                                           RampCase{0xBF, 0x900, 0x80, 0xFF, 0x40, 64}));

TEST_F(Gf1Test, DriverVolumeChangeRampsToTheLimitOrSetsDirectlyOnEqualHighBytes) {
  power_up();
  voice(0);
  reg8(0x06, 0x3F);
  // A volume change between equal high bytes: ramp stopped, the word written straight to 0x09.
  reg16(0x09, 53312);
  reg8(0x0D, 3);
  reg16(0x09, 53440, sample_ns(10));
  EXPECT_EQ(read16(0x89, sample_ns(10)), 53440);
  EXPECT_EQ(read16(0x89, sample_ns(500)), 53440);
  EXPECT_EQ(read8(0x8D, sample_ns(500)) & 1, 1);
  // From 20000 up to 57216 by a ramp: the 8-bit limits take the words' high bytes (written as words), so the
  // ramp ends on 0xDF00, not on 57216.
  reg16(0x09, 20000, sample_ns(600));
  reg8(0x0D, 3, sample_ns(600));
  reg16(0x07, 20000, sample_ns(600));
  reg16(0x08, 57216, sample_ns(600));
  EXPECT_EQ(read8(0x87, sample_ns(600)), 0x4E);
  EXPECT_EQ(read8(0x88, sample_ns(600)), 0xDF);
  reg8(0x0D, 0x00, sample_ns(600));
  EXPECT_LT(read16(0x89, sample_ns(610)), 0xDF00);
  EXPECT_EQ(read16(0x89, sample_ns(700)), 0xDF00);
  // And back down to silence: the lower limit 0x4E, 0x4E0 in the 12-bit volume.
  reg8(0x0D, 3, sample_ns(800));
  reg16(0x07, 20000, sample_ns(800));
  reg16(0x08, 0xDF00, sample_ns(800));
  reg8(0x0D, 0x40, sample_ns(800));
  EXPECT_EQ(read16(0x89, sample_ns(900)), 0x4E00);
}

TEST_F(Gf1Test, VolumeCurveDoublesPerExponentStep) {
  // A constant byte at volumes one exponent apart: each step down halves the output.
  poke(0x4000, 64);
  poke(0x4001, 64);
  power_up();
  std::vector<int> levels;
  for (const uint16_t volume :
       {uint16_t(0xF000), uint16_t(0xE000), uint16_t(0xD000), uint16_t(0xC000), uint16_t(0)}) {
    out.clear();
    const int64_t t0 = chip.samples_rendered();
    play(0, Note{.start = 0x4000, .loop_start = 0x4000, .end = 0x4001, .volume = volume, .mode = 8},
         sample_ns(t0));
    chip.run_until(sample_ns(t0 + 4));
    levels.push_back(left(2));
  }
  EXPECT_NEAR(levels[0], 32768.0 * (64.0 / 128.0) * 0.5, 2.0);  // 0xF00 is half of full scale
  EXPECT_NEAR(levels[1] * 2, levels[0], 2);
  EXPECT_NEAR(levels[2] * 2, levels[1], 2);
  EXPECT_NEAR(levels[3] * 2, levels[2], 2);
  EXPECT_EQ(levels[4], 0) << "volume 0 is silence";
}

// ---- Pan ----

TEST_F(Gf1Test, PanMovesEnergyFromLeftToRight) {
  fill(0x5000, square_wave());
  poke(0x5000 + 32, 100);
  power_up();
  std::vector<double> left_energy, right_energy;
  for (int pan = 0; pan < 16; ++pan) {
    out.clear();
    const int64_t t0 = chip.samples_rendered();
    play(0,
         Note{.start = 0x5000,
              .loop_start = 0x5000,
              .end = 0x5020,
              .volume = 0xE000,
              .pan = uint8_t(pan),
              .mode = 8},
         sample_ns(t0));
    chip.run_until(sample_ns(t0 + 3200));
    left_energy.push_back(energy(0, 3200, 0));
    right_energy.push_back(energy(0, 3200, 1));
  }
  EXPECT_GT(left_energy[0], 0);
  EXPECT_EQ(right_energy[0], 0) << "hard left";
  EXPECT_EQ(left_energy[15], 0) << "hard right";
  for (int pan = 1; pan < 16; ++pan) {
    EXPECT_LT(left_energy[size_t(pan)], left_energy[size_t(pan - 1)]) << pan;
    EXPECT_GT(right_energy[size_t(pan)], right_energy[size_t(pan - 1)]) << pan;
  }
  for (int pan = 0; pan < 16; ++pan) {
    // Mirror images, and near-equal power across the middle positions.
    EXPECT_NEAR(left_energy[size_t(pan)], right_energy[size_t(15 - pan)], left_energy[0] * 1e-3) << pan;
  }
  for (int pan = 7; pan <= 8; ++pan) {
    const double ratio_db = 10 * std::log10(left_energy[size_t(pan)] / right_energy[size_t(pan)]);
    EXPECT_LT(std::abs(ratio_db), 1.0) << pan;
    const double total_db =
        10 * std::log10((left_energy[size_t(pan)] + right_energy[size_t(pan)]) / left_energy[0]);
    EXPECT_NEAR(total_db, 0.0, 1.0) << "centre keeps the power of a hard pan";
  }
}

// ---- Timing of writes ----

TEST_F(Gf1Test, WriteTakesEffectFromTheFirstSampleAtOrAfterItsMoment) {
  // At 20 voices sample 3,087 falls on exactly 100 ms; sample 3,086 on 99,967,606.4 ns.
  struct Case {
    int64_t write_ns;
    size_t first_loud;
  };
  const Case cases[] = {
      {100'000'000, 3087}, {100'000'001, 3088}, {99'999'999, 3087}, {99'967'607, 3087}, {99'967'606, 3086}};
  for (const Case& c : cases) {
    ChipBench fresh_case;
    fresh_case.poke(0x6000, 50);
    fresh_case.poke(0x6001, 50);
    fresh_case.power_up();
    fresh_case.play(0, Note{.start = 0x6000, .loop_start = 0x6000, .end = 0x6001, .volume = 0, .mode = 8});
    fresh_case.reg16(0x09, 0xF000, c.write_ns);
    fresh_case.chip.run_until(110'000'000);
    ASSERT_GT(fresh_case.frames(), c.first_loud + 1);
    EXPECT_EQ(fresh_case.left(c.first_loud - 1), 0) << c.write_ns;
    EXPECT_NE(fresh_case.left(c.first_loud), 0) << c.write_ns;
  }
}

TEST_F(Gf1Test, NoteStartsOnTheSampleOfItsWrite) {
  fill(0x7000, square_wave());
  power_up();
  play(0, Note{.start = 0x7000, .loop_start = 0x7000, .end = 0x7020, .mode = 8});
  reg8(0x00, 3);  // parked
  const int64_t start_ns = 12'345'678;
  reg8(0x00, 8, start_ns);
  chip.run_until(start_ns + 1'000'000);
  const size_t first =
      size_t((start_ns * int64_t(Gf1::k_voice_clock_hz) / 20 + k_second_ns - 1) / k_second_ns);
  EXPECT_EQ(left(first - 1), 0);
  EXPECT_GT(left(first), 0) << "the first byte of the wave";
}

// ---- Reset, mix control, active voices ----

TEST_F(Gf1Test, ResetStopsEveryVoiceAndRamp) {
  fill(0x8000, square_wave());
  power_up();
  for (int v = 0; v < 4; ++v) {
    play(v, Note{.start = 0x8000, .loop_start = 0x8000, .end = 0x8020, .pan = uint8_t(v * 4), .mode = 8});
    reg8(0x06, 0xC1);
    reg8(0x07, 0x10);
    reg8(0x08, 0xFF);
    reg8(0x0D, 0x40);  // a slow ramp running
  }
  chip.run_until(sample_ns(100));
  EXPECT_GT(energy(0, 100, 0), 0);
  reg8(0x4C, 0, sample_ns(100));
  reg8(0x4C, 1, sample_ns(100));
  reg8(0x4C, 7, sample_ns(100));
  chip.run_until(sample_ns(2000));
  EXPECT_EQ(energy(100, 1900, 0) + energy(100, 1900, 1), 0);
  for (int v = 0; v < 4; ++v) {
    voice(v, sample_ns(2000));
    EXPECT_EQ(read8(0x80, sample_ns(2000)) & 3, 3) << v;
    EXPECT_EQ(read8(0x8D, sample_ns(2000)) & 3, 3) << v;
    EXPECT_EQ(read16(0x89, sample_ns(2000)), 0) << v;
    EXPECT_EQ(read8(0x8C, sample_ns(2000)), 7) << v;
  }
  EXPECT_EQ(chip.dram(0x8000), 100) << "DRAM keeps its contents";
  EXPECT_EQ(chip.active_voices(), 20);
}

TEST_F(Gf1Test, OutputOffSendsSilenceWhileVoicesMoveOn) {
  for (uint32_t at = 0x9000; at < 0x9000 + 0x1000; at += 32) fill(at, square_wave());
  power_up();
  play(0, Note{.start = 0x9000, .loop_start = 0x9000, .end = 0x9000 + 0x1000, .mode = 8});
  chip.write8(k_base, 3, sample_ns(100));
  const uint32_t at_off = position(sample_ns(100));
  chip.write8(k_base, 1, sample_ns(1100));
  const uint32_t at_on = position(sample_ns(1100));
  chip.run_until(sample_ns(1200));
  ASSERT_EQ(frames(), 1200u);
  EXPECT_GT(energy(0, 100, 0), 0);
  EXPECT_EQ(energy(100, 1000, 0) + energy(100, 1000, 1), 0);
  EXPECT_GT(energy(1100, 100, 0), 0);
  EXPECT_EQ(at_on - at_off, 1000u) << "one byte per sample while silent";
}

TEST_F(Gf1Test, OnlyActiveVoicesPlay) {
  fill(0xA000, square_wave());
  power_up(20);
  play(25, Note{.start = 0xA000, .loop_start = 0xA000, .end = 0xA020, .mode = 8});
  chip.run_until(sample_ns(200));
  EXPECT_EQ(energy(0, 200, 0), 0) << "voice 25 is beyond 20 active voices";
  reg8(0x0E, 0xDF, sample_ns(200));
  chip.run_until(sample_ns(200) + 10'000'000);
  EXPECT_GT(energy(200, frames() - 200, 0), 0);
}

TEST_F(Gf1Test, PlaybackNeedsTheChipRunningWithItsDac) {
  fill(0xB000, square_wave());
  struct Case {
    uint8_t reset, mix;
    bool heard;
  };
  const Case cases[] = {{7, 1, true}, {3, 1, true}, {1, 1, false}, {7, 3, false}, {0, 1, false}};
  for (const Case& c : cases) {
    ChipBench t;
    t.fill(0xB000, square_wave());
    t.power_up();
    t.play(0, Note{.start = 0xB000, .loop_start = 0xB000, .end = 0xB020, .mode = 8});
    t.reg8(0x4C, c.reset);
    t.chip.write8(k_base, c.mix, 0);
    t.chip.run_until(sample_ns(500));
    EXPECT_EQ(t.energy(0, 500, 0) > 0, c.heard) << int(c.reset) << " " << int(c.mix);
  }
}

// ---- Registers ----

TEST_F(Gf1Test, AddressRegistersReadBackAndThePositionAdvances) {
  power_up();
  voice(5);
  for (const uint32_t address : {0x00000u, 0x0007Fu, 0x00080u, 0x12345u, 0xFFFFFu}) {
    set_address(0x0A, address, 0);
    EXPECT_EQ(position(0), address);
    EXPECT_EQ(read16(0x8A), address >> 7);
    EXPECT_EQ(read16(0x8B), (address & 0x7F) << 9);
  }
  fill(0x20000, square_wave());
  play(5, Note{.start = 0x20000, .loop_start = 0x20000, .end = 0x30000, .frequency = 2048, .mode = 8},
       sample_ns(1000));
  EXPECT_EQ(position(sample_ns(1000 + 777)), 0x20000u + 2 * 777);
}

TEST_F(Gf1Test, ByteWritesCommitOnTheHighByteAndEightBitRegistersTakeIt) {
  voice(2);
  select(0x01, 0);
  chip.write8(k_base + 0x104, 0x34, 0);
  EXPECT_EQ(read16(0x81), 0) << "the low byte alone does not commit";
  select(0x01, 0);
  chip.write8(k_base + 0x104, 0x34, 0);
  chip.write8(k_base + 0x105, 0x12, 0);
  EXPECT_EQ(read16(0x81), 0x1234);
  // Selecting a register forgets a latched low byte.
  select(0x01, 0);
  chip.write8(k_base + 0x104, 0x77, 0);
  select(0x01, 0);
  chip.write8(k_base + 0x105, 0x56, 0);
  EXPECT_EQ(read16(0x81), 0x5600);
  // A word written to an 8-bit register lands as its high byte.
  reg16(0x0C, 0x0B03);
  EXPECT_EQ(read8(0x8C), 0x0B);
  // Byte reads: low at +0x104, high at +0x105.
  reg16(0x09, 0xABC0);
  select(0x89, 0);
  EXPECT_EQ(chip.read8(k_base + 0x104, 0), 0xC0);
  EXPECT_EQ(chip.read8(k_base + 0x105, 0), 0xAB);
}

TEST_F(Gf1Test, InitialisationRegistersReadAsExpected) {
  reg8(0x41, 0);
  reg8(0x45, 0);
  reg8(0x49, 0);
  EXPECT_EQ(read8(0x41), 0);
  EXPECT_EQ(read8(0x49), 0);
  EXPECT_EQ(read8(0x8F) & 0xC0, 0xC0) << "no voice interrupt pending";
  EXPECT_EQ(chip.read8(k_base + 0x006, 0), 0);
  reg8(0x4C, 7);
  EXPECT_EQ(read8(0x4C), 7);
  voice(9);
  EXPECT_EQ(read8(0x80) & 3, 3) << "voices power up stopped";
}

// ---- Mix ----

TEST_F(Gf1Test, FourLoudChannelsDoNotClipButManyVoicesSaturate) {
  // Full-scale square waves at the player's loudest volume word (57216) and its four-channel pans.
  std::vector<int8_t> wave(32, 127);
  std::fill(wave.begin() + 16, wave.end(), int8_t(-128));
  fill(0xC000, wave);
  poke(0xC020, 127);
  power_up();
  const uint8_t pans[] = {6, 9, 9, 6};
  for (int v = 0; v < 4; ++v) {
    play(v, Note{.start = 0xC000,
                 .loop_start = 0xC000,
                 .end = 0xC020,
                 .volume = 57216,
                 .pan = pans[v],
                 .mode = 8});
  }
  chip.run_until(sample_ns(1000));
  const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
  EXPECT_GT(*lo, -32768);
  EXPECT_LT(*hi, 32767);
  EXPECT_GT(*hi, 8000) << "and still well above the noise";
  // Sixteen voices at full volume clip at full scale instead of wrapping.
  for (int v = 4; v < 16; ++v) {
    play(v, Note{.start = 0xC000, .loop_start = 0xC000, .end = 0xC020, .pan = 0, .mode = 8}, sample_ns(1000));
  }
  for (int v = 0; v < 4; ++v) {
    voice(v, sample_ns(1000));
    reg16(0x09, 0xFFF0, sample_ns(1000));
    reg8(0x0C, 0, sample_ns(1000));
  }
  chip.run_until(sample_ns(2000));
  for (size_t k = 1000; k < 2000; ++k) {
    EXPECT_TRUE(left(k) == 32767 || left(k) == -32768) << k;
  }
}

TEST(Gf1MachineTest, MachineHandsOnTheOutputInTimeThroughItsPorts) {
  Machine machine;
  Gf1& chip = *machine.gf1();
  int64_t received = 0;
  chip.set_sink([&](std::span<const int16_t> stereo, int) { received += int64_t(stereo.size() / 2); });
  machine.out8(0x220 + 0x103, 0x0E);
  machine.out8(0x220 + 0x105, 0xD3);
  machine.advance_ns(k_second_ns / 2);
  machine.flush();
  EXPECT_EQ(received, 30'870 / 2);
  machine.out8(0x220 + 0x102, 4);
  machine.out8(0x220 + 0x103, 0x09);
  machine.out16(0x220 + 0x104, 0x8880);
  machine.out8(0x220 + 0x103, 0x89);
  EXPECT_EQ(machine.in16(0x220 + 0x104), 0x8880);
}

}  // namespace
}  // namespace zorvante
