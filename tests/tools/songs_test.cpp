#include "tools/songs/songs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/songs/mod_writer.h"
#include "tools/songs/score.h"

namespace zorvante {
namespace {

// The module as the player's loader reads it, decoded here independently of the writer.
struct SampleView {
  std::size_t offset = 0;  // of the first data byte in the file
  std::size_t length = 0;  // bytes; 0 when the record is empty (0, 1 or 2 words)
  std::size_t loop_start = 0, loop_length = 0;
  int volume = 0;
  int finetune = 0;
};

struct ModuleView {
  std::vector<uint8_t> bytes;
  std::size_t patterns = 0;
  std::vector<SampleView> samples;  // 31 records

  int song_length() const { return bytes[950]; }
  int restart() const { return bytes[951]; }
  int order(int i) const { return bytes[952 + std::size_t(i)]; }
  int8_t sample_byte(const SampleView& s, std::size_t i) const { return int8_t(bytes[s.offset + i]); }
};

std::size_t word_be(const std::vector<uint8_t>& b, std::size_t at) {
  return std::size_t(b[at]) << 8 | b[at + 1];
}

ModuleView view(std::vector<uint8_t> bytes) {
  ModuleView v;
  v.bytes = std::move(bytes);
  int highest = 0;
  for (int i = 0; i < 128; ++i) highest = std::max(highest, int(v.bytes[952 + std::size_t(i)]));
  v.patterns = std::size_t(highest) + 1;
  std::size_t at = 1084 + v.patterns * 1024;
  for (std::size_t k = 0; k < 31; ++k) {
    const std::size_t record = 20 + 30 * k;
    SampleView s;
    const std::size_t words = word_be(v.bytes, record + 22);
    s.length = words <= 2 ? 0 : 2 * words;
    s.finetune = v.bytes[record + 24];
    s.volume = v.bytes[record + 25];
    s.loop_start = 2 * word_be(v.bytes, record + 26);
    s.loop_length = 2 * word_be(v.bytes, record + 28);
    if (s.loop_start + s.loop_length > s.length) s.loop_length = s.length - std::min(s.loop_start, s.length);
    s.offset = at;
    at += s.length;
    v.samples.push_back(s);
  }
  return v;
}

struct SongCase {
  const char* name;
  std::vector<uint8_t> (*build)();
  std::size_t size;
  std::size_t patterns;
  int song_length;
  int samples;
  std::size_t sample_bytes;
};

class SongLayout : public ::testing::TestWithParam<SongCase> {};

TEST_P(SongLayout, HeaderMatchesTheDataFileSlot) {
  const SongCase& c = GetParam();
  const ModuleView m = view(c.build());
  ASSERT_EQ(m.bytes.size(), c.size);
  EXPECT_EQ(std::string(m.bytes.begin() + 1080, m.bytes.begin() + 1084), "M.K.");
  EXPECT_EQ(m.patterns, c.patterns);
  EXPECT_EQ(m.song_length(), c.song_length);
  EXPECT_EQ(m.restart(), 127);
  int non_empty = 0;
  std::size_t total = 0;
  for (const SampleView& s : m.samples) {
    if (s.length == 0) continue;
    ++non_empty;
    total += s.length;
    EXPECT_LE(s.length, 65'534u);
    EXPECT_LE(s.volume, 64);
    EXPECT_EQ(s.finetune, 0);
  }
  EXPECT_EQ(non_empty, c.samples);
  EXPECT_EQ(total, c.sample_bytes);
  // The samples end exactly at the end of the file: the loader leaves the stream on the next resource.
  const SampleView& last = m.samples[std::size_t(c.samples - 1)];
  EXPECT_EQ(last.offset + last.length, c.size);
}

TEST_P(SongLayout, EveryNoteIsInTheNoteTableAndEverySampleExists) {
  const SongCase& c = GetParam();
  const ModuleView m = view(c.build());
  static constexpr int k_periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                        428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                        214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  std::array<int, 4> volume{};
  std::array<bool, 4> sounded{};
  for (std::size_t at = 1084; at < 1084 + m.patterns * 1024; at += 4) {
    const int sample = (m.bytes[at] & 0xF0) | (m.bytes[at + 2] >> 4);
    const int period = (m.bytes[at] & 0x0F) << 8 | m.bytes[at + 1];
    const int effect = m.bytes[at + 2] & 0x0F, parameter = m.bytes[at + 3];
    if (period != 0) {
      EXPECT_NE(std::find(std::begin(k_periods), std::end(k_periods), period), std::end(k_periods));
    }
    // The channel's volume as the notes (their sample's volume) and Cxx leave it.
    const std::size_t channel = (at - 1084) / 4 % 4;
    if (sample != 0) {
      const SampleView& s = m.samples[std::size_t(sample - 1)];
      // Every note names a sample with data, but for one use of an empty sample: the player starts no voice
      // for it, so a note on it stops the voice a channel has played, once that channel is at volume 0 (the
      // stop cannot click) and for good (the empty sample's volume is 0).
      if (s.length == 0) {
        EXPECT_TRUE(sounded[channel]) << "a note on the empty sample " << sample << ", cell at " << at;
        EXPECT_EQ(volume[channel], 0) << "a stop that cuts a sounding voice, cell at " << at;
        EXPECT_EQ(s.volume, 0) << "sample " << sample;
      }
      sounded[channel] = sounded[channel] || s.length > 0;
      volume[channel] = s.volume;
    }
    if (effect == 0xC) volume[channel] = parameter;
    // Only effects the player plays: none of 7, 8, E0, E3..E8, EE, EF.
    EXPECT_NE(effect, 7);
    EXPECT_NE(effect, 8);
    if (effect == 0xE) {
      const int sub = parameter >> 4;
      EXPECT_TRUE(sub == 1 || sub == 2 || (sub >= 9 && sub <= 0xD)) << "E" << sub << " at " << at;
    }
  }
}

TEST_P(SongLayout, SamplesKeepHeadroomAndLoopsCloseWithoutAClick) {
  const SongCase& c = GetParam();
  const ModuleView m = view(c.build());
  int looped = 0;
  for (std::size_t k = 0; k < m.samples.size(); ++k) {
    const SampleView& s = m.samples[k];
    if (s.length == 0) continue;
    int peak = 0;
    for (std::size_t i = 0; i < s.length; ++i) peak = std::max(peak, std::abs(int(m.sample_byte(s, i))));
    // 120 of 127: four voices at the loudest volume reach 0.69 of the chip's full scale, 3 dB of headroom.
    EXPECT_LE(peak, 120) << "sample " << k + 1;
    if (s.loop_length <= 2) {
      // A one-shot ends on silence, so the voice stopping there does not click.
      EXPECT_LE(std::abs(int(m.sample_byte(s, s.length - 1))), 2) << "sample " << k + 1;
      continue;
    }
    ++looped;
    const std::size_t end = s.loop_start + s.loop_length;
    const int start = m.sample_byte(s, s.loop_start);
    const int last = m.sample_byte(s, end - 1);
    // The loader repeats the sample's last byte after it (the guard the chip interpolates towards at the
    // end).
    const int guard = m.sample_byte(s, s.length - 1);
    // The wrap is a click when it jumps further than the waveform itself moves there: it must stay small in
    // absolute terms and no larger than the steepest ordinary step in the 32 bytes on either side of it.
    int steepest = 0;
    for (std::size_t i = 1; i < 32; ++i) {
      steepest = std::max(
          steepest, std::abs(m.sample_byte(s, s.loop_start + i) - m.sample_byte(s, s.loop_start + i - 1)));
      steepest = std::max(steepest, std::abs(m.sample_byte(s, end - i) - m.sample_byte(s, end - i - 1)));
    }
    const int seam = std::abs(start - last);
    RecordProperty("seam_" + std::to_string(k + 1),
                   std::to_string(seam) + " of steps up to " + std::to_string(steepest));
    EXPECT_LE(seam, 4) << "sample " << k + 1 << " loop seam";
    EXPECT_LE(seam, std::max(1, steepest)) << "sample " << k + 1 << " loop seam against its neighbours";
    EXPECT_LE(std::abs(start - guard), 4) << "sample " << k + 1 << " guard";
  }
  EXPECT_GE(looped, 4);
}

TEST_P(SongLayout, SameBytesOnEveryCall) {
  const SongCase& c = GetParam();
  EXPECT_EQ(c.build(), c.build());
}

INSTANTIATE_TEST_SUITE_P(Songs, SongLayout,
                         ::testing::Values(SongCase{"one", build_song_one, k_song_one_size, 9, 8, 8, 266'050},
                                           SongCase{"two", build_song_two, k_song_two_size, 5, 5, 7, 7'722}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// An independent model of the replay timing: a 1193182/1193 Hz timer interrupt adds a tick increment of
// floor(ticks_per_second * 2^32 / 1000) to a 32-bit accumulator, a carry is a tick, every `speed` ticks a row
// is read. Fxx, Bxx and Dxy act as the player does; the song restarts at entry 0 after the last one.
class TimingModel {
 public:
  explicit TimingModel(const ModuleView& m) : m_(m) {}

  // Seconds after playback starts at which the show's condition "position >= p and row >= r" first holds.
  std::optional<double> seconds_until(int position_at_least, int row_at_least, double give_up_seconds) {
    for (int64_t interrupt = 1; double(interrupt) / k_interrupt_hz < give_up_seconds; ++interrupt) {
      const uint64_t sum = uint64_t(accumulator_) + increment_;
      accumulator_ = uint32_t(sum);
      if (sum >> 32 == 0) continue;
      if (--countdown_ != 0) continue;
      row_step();
      if (position_ >= position_at_least && row_ >= row_at_least) return double(interrupt) / k_interrupt_hz;
    }
    return std::nullopt;
  }

  // Seconds until the song first comes back to order entry 0.
  std::optional<double> seconds_until_restart(double give_up_seconds) {
    for (int64_t interrupt = 1; double(interrupt) / k_interrupt_hz < give_up_seconds; ++interrupt) {
      const uint64_t sum = uint64_t(accumulator_) + increment_;
      accumulator_ = uint32_t(sum);
      if (sum >> 32 == 0 || --countdown_ != 0) continue;
      const bool was_playing = fetched_;
      row_step();
      if (was_playing && restarted_) return double(interrupt) / k_interrupt_hz;
    }
    return std::nullopt;
  }

 private:
  static constexpr double k_interrupt_hz = 1193182.0 / 1193.0;

  static uint32_t increment_for(int ticks_per_second) {
    return uint32_t((uint64_t(ticks_per_second) << 32) / 1000);
  }

  void row_step() {
    countdown_ = speed_;
    restarted_ = false;
    if (row_ >= 64) {
      if (position_ >= m_.song_length()) {
        position_ = m_.restart() < 120 ? m_.restart() : 0;
        restarted_ = true;
      }
      pattern_ = m_.order(position_);
      row_ = break_row_;
      break_row_ = 0;
      ++position_;
      fetched_ = true;
    }
    for (int channel = 0; channel < 4; ++channel) {
      const std::size_t at =
          1084 + std::size_t(pattern_) * 1024 + std::size_t(row_) * 16 + std::size_t(channel) * 4;
      const int effect = m_.bytes[at + 2] & 0x0F, parameter = m_.bytes[at + 3];
      if (effect == 0xF && parameter >= 1 && parameter <= 31) {
        speed_ = parameter;
        countdown_ = parameter;
      } else if (effect == 0xF && parameter >= 32) {
        increment_ = increment_for(2 * parameter / 5);
      } else if (effect == 0xB) {
        row_ = 63;
        position_ = parameter;
      } else if (effect == 0xD) {
        row_ = 63;
        const int p = std::min(parameter, 0x63);
        break_row_ = 10 * (p >> 4) + (p & 0x0F);
      }
    }
    ++row_;
  }

  const ModuleView& m_;
  uint32_t increment_ = increment_for(50);
  uint32_t accumulator_ = 0;
  int speed_ = 6, countdown_ = 1;
  int position_ = 0, row_ = 64, break_row_ = 0, pattern_ = 0;
  bool fetched_ = false, restarted_ = false;
};

TEST(SongTiming, FirstSongReachesTheSkyCueInsideItsWindow) {
  const ModuleView m = view(build_song_one());
  // The sky part acts once position >= 8 and row >= 13: row 12 of order entry 7 has been read.
  const std::optional<double> cue = TimingModel(m).seconds_until(8, 13, 120.0);
  ASSERT_TRUE(cue.has_value());
  EXPECT_GT(*cue, 51.0);
  EXPECT_LT(*cue, 57.0);
  // The drop lands on that row: a note on every channel but the drums' lead-in, and the impact sample.
  const std::size_t row = 1084 + std::size_t(m.order(7)) * 1024 + 12 * 16;
  int notes = 0;
  for (int channel = 0; channel < 4; ++channel) notes += (m.bytes[row + std::size_t(channel) * 4 + 1] != 0);
  EXPECT_EQ(notes, 4);
}

TEST(SongTiming, FirstSongDoesNotLoopBeforeTheMusicChange) {
  // The sky part gives up 58.4 s after playback starts; the first song must still be in its last entry then.
  const std::optional<double> restart = TimingModel(view(build_song_one())).seconds_until_restart(120.0);
  ASSERT_TRUE(restart.has_value());
  EXPECT_GT(*restart, 58.4);
}

TEST(SongTiming, SecondSongRunsPastTheCredits) {
  // Tunnel, texture band and credits take about 46.3 s; the song's quiet end should cover that without
  // looping.
  const std::optional<double> restart = TimingModel(view(build_song_two())).seconds_until_restart(120.0);
  ASSERT_TRUE(restart.has_value());
  EXPECT_GT(*restart, 46.5);
  EXPECT_LT(*restart, 52.0);
}

// The score notation: a few faults it must catch, and what a correct line compiles to.
songs::ScoreSetup small_setup() {
  songs::ScoreSetup setup;
  setup.song_name = "test";
  setup.pattern_count = 1;
  setup.instruments = {{"lead", 2, 60}};
  setup.kit = {{'K', 1, 24, -1, 0}, {'o', 1, 35, 0x9, 0x08}};
  return setup;
}

TEST(Score, CompilesNotesLengthsAndEffects) {
  const auto patterns =
      songs::compile_score("pattern 0\n1: K.o. .*12 | \n4: @lead C4*2{C20}[443] A5 - G#4\n", small_setup());
  ASSERT_EQ(patterns.size(), 1u);
  const auto& rows = patterns[0].rows;
  EXPECT_EQ(rows[0][0].sample, 1);
  EXPECT_EQ(rows[0][0].period, 214);
  EXPECT_EQ(rows[2][0].period, 113);
  EXPECT_EQ(rows[2][0].effect, 0x9);
  EXPECT_EQ(rows[2][0].parameter, 0x08);
  EXPECT_EQ(rows[0][3].period, 428);  // C4 on a sample that sounds C4 at period 428
  EXPECT_EQ(rows[0][3].effect, 0xC);
  EXPECT_EQ(rows[0][3].parameter, 0x20);
  EXPECT_EQ(rows[1][3].period, 0);  // held: only the held rows' effect
  EXPECT_EQ(rows[1][3].effect, 0x4);
  EXPECT_EQ(rows[1][3].parameter, 0x43);
  EXPECT_EQ(rows[2][3].period, 127);  // A5
  EXPECT_EQ(rows[3][3].effect, 0xC);  // "-": volume 0
  EXPECT_EQ(rows[3][3].parameter, 0x00);
  EXPECT_EQ(rows[4][3].period, 269);  // G#4, eight semitones above C4
}

TEST(Score, RejectsFaultsWithTheirPlace) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"pattern 0\n4: @lead C4*3 |\n", "bar line at row 3"},
      {"pattern 0\n4: @lead C7\n", "outside the range"},
      {"pattern 0\n4: @pad C4\n", "no instrument"},
      {"pattern 0\n4: C4\n", "before any @instrument"},
      {"pattern 0\n1: .*60 K.K.K\n", "more than 64 rows"},
      {"pattern 0\n\n1: o{C20}\n", "line 3, pattern 0, channel 1: two effects on one row"},
      {"pattern 0\n4: @lead C4{C2}\n", "three hex digits"},
      {"\n", "pattern 0 is missing"},
  };
  for (const Case& c : cases) {
    try {
      songs::compile_score(c.text, small_setup());
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(ModWriter, RejectsSamplesTheFormatCannotHold) {
  songs::Module m;
  m.patterns.resize(1);
  m.order = {0};
  m.song_length = 1;
  m.samples.push_back({"odd", std::vector<int8_t>(7, 0), 64, 0, 0});
  EXPECT_THROW(songs::write_module(m), std::invalid_argument);
  m.samples[0] = {"loop past end", std::vector<int8_t>(8, 0), 64, 4, 6};
  EXPECT_THROW(songs::write_module(m), std::invalid_argument);
  m.samples[0] = {"too long", std::vector<int8_t>(65'536, 0), 64, 0, 0};
  EXPECT_THROW(songs::write_module(m), std::invalid_argument);
  m.samples[0] = {"fine", std::vector<int8_t>(8, 0), 64, 0, 0};
  m.order = {0, 1};
  EXPECT_THROW(songs::write_module(m), std::invalid_argument);  // order names a pattern that is not there
}

}  // namespace
}  // namespace zorvante
