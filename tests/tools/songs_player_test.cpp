// Both songs played by the program's own player on the machine's clock: the sky cue of song one, the end and
// loop of song two, and the quiet ending the credits fall on. The machine is set up as startup leaves it: a
// sound card at 0x220, the program's memory shrunk to 64 KB, the module opened through DOS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "player/player.h"
#include "tools/songs/songs.h"

namespace zorvante {
namespace {

constexpr int64_t k_step_ns = 1'000'000;  // the clock moves in 1 ms steps: about one timer interrupt each
constexpr int64_t k_second_ns = 1'000'000'000;

class SongOnPlayer : public ::testing::Test {
 protected:
  ~SongOnPlayer() override {
    if (player_.handler_installed) stop_playback(player_, machine_);
    if (!path_.empty()) std::filesystem::remove(path_);
  }

  // Loads `module` as startup and the music change do, starts it and returns the clock at start_playback.
  int64_t start(const std::vector<uint8_t>& module) {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("zorvante_song_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".mod");
    {
      std::ofstream out(path_, std::ios::binary);
      out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    }
    machine_.dos().resize(machine_.dos().psp_seg(), 0x1000);
    machine_.dos().map_file("SONG.MOD", path_);
    static constexpr char k_name[] = "SONG.MOD";
    machine_.memory().write_block(0x0060, 0,
                                  std::span(reinterpret_cast<const uint8_t*>(k_name), sizeof k_name));
    const std::optional<uint16_t> handle = machine_.dos().open_read_only({0x0060, 0});
    EXPECT_TRUE(handle.has_value());
    player_reset_state(player_);
    gus_init(player_, machine_);
    const LoadResult loaded = load_module(player_, machine_, handle.value_or(0));
    EXPECT_TRUE(loaded.ok) << "load error " << loaded.error_code;
    EXPECT_FALSE(player_.load_short_read);
    // The chip's output: the loudest sample either side reaches, against the DAC's full scale.
    machine_.gf1()->set_sink([this](std::span<const int16_t> stereo, int) {
      for (const int16_t v : stereo) peak_ = std::max(peak_, std::abs(int(v)));
    });
    const int64_t t0 = machine_.now_ns();
    start_playback(player_, machine_);
    return t0;
  }

  // Advances in 1 ms steps until `done` holds; the time since `t0` then, or nullopt after `limit_ns`.
  std::optional<int64_t> run_until(int64_t t0, int64_t limit_ns, const std::function<bool()>& done) {
    while (machine_.now_ns() - t0 < limit_ns) {
      machine_.advance_ns(k_step_ns);
      if (done()) return machine_.now_ns() - t0;
    }
    return std::nullopt;
  }

  bool all_channels_silent() const {
    for (int i = 0; i < player_.channel_count; ++i)
      if (player_.channels[std::size_t(i)].volume != 0) return false;
    return true;
  }

  Machine machine_;
  Player player_;
  int peak_ = 0;  // of the chip's 16-bit output since start
  std::filesystem::path path_;
};

TEST_F(SongOnPlayer, SongOneReachesTheSkyCueInsideItsWindowAndHoldsItsLastEntryPastTheTimeOut) {
  const int64_t t0 = start(build_song_one());
  // The sky part's test, read once a frame: row 12 of order entry 7 has been read.
  const std::optional<int64_t> cue = run_until(
      t0, 70 * k_second_ns, [&] { return player_.song_position >= 8 && player_.pattern_row >= 13; });
  ASSERT_TRUE(cue.has_value()) << "the cue never came";
  RecordProperty("sky_cue_ms", std::to_string(*cue / 1'000'000));
  EXPECT_GE(*cue, 51 * k_second_ns);
  EXPECT_LE(*cue, 57 * k_second_ns);
  // The cue row is the drop: every channel starts a note there, the chords' channel the impact.
  EXPECT_EQ(player_.fetched_order, 7);
  EXPECT_EQ(player_.channels[2].sample_number, 8);
  for (int i = 0; i < 4; ++i) EXPECT_GT(player_.channels[std::size_t(i)].volume, 0) << "channel " << i + 1;

  // The sky part gives up 600 frames after it starts, about 58.4 s after playback starts; until then the
  // song must not loop back, or a late cue would be lost. It loops once its eight entries have played.
  const std::optional<int64_t> loop =
      run_until(t0, 70 * k_second_ns, [&] { return player_.song_position == 1; });
  ASSERT_TRUE(loop.has_value()) << "song one never looped";
  RecordProperty("loop_ms", std::to_string(*loop / 1'000'000));
  EXPECT_GT(*loop, 58'400'000'000);
  EXPECT_EQ(player_.fetched_order, 0);
  EXPECT_EQ(player_.pattern_row, 1);
  // The whole song, hit and drop included, stays clear of the DAC's clipping, with headroom to spare.
  RecordProperty("peak", std::to_string(peak_));
  EXPECT_GT(peak_, 3'000);  // it did play
  EXPECT_LT(peak_, 24'000);
}

TEST_F(SongOnPlayer, SongTwoFallsSilentBeforeItLoopsAtFortyEightSeconds) {
  const int64_t t0 = start(build_song_two());
  // Tunnel, texture band and credits run about 46.3 s after the music change; the song plays on past them.
  ASSERT_FALSE(run_until(t0, 46'300'000'000,
                         [&] { return player_.song_position == 1 && player_.pattern_fetches > 1; }));
  EXPECT_EQ(player_.song_position, 5);  // in its last entry, the quiet ending
  // The ending fades out and the last notes are cut: every channel is at volume 0 well before the loop.
  const std::optional<int64_t> silent =
      run_until(t0, 60 * k_second_ns, [&] { return all_channels_silent(); });
  ASSERT_TRUE(silent.has_value());
  RecordProperty("silent_ms", std::to_string(*silent / 1'000'000));
  EXPECT_LE(*silent, 47'600'000'000);
  // Then it comes back to the top: the first entry fetched again, song_position wraps to 1.
  const std::optional<int64_t> loop =
      run_until(t0, 60 * k_second_ns, [&] { return player_.song_position == 1; });
  ASSERT_TRUE(loop.has_value()) << "song two never looped";
  RecordProperty("loop_ms", std::to_string(*loop / 1'000'000));
  EXPECT_GE(*loop, 47'500'000'000);
  EXPECT_LE(*loop, 48'500'000'000);
  EXPECT_EQ(player_.pattern_fetches, 6u);
  EXPECT_EQ(player_.fetched_order, 0);
  RecordProperty("peak", std::to_string(peak_));
  EXPECT_GT(peak_, 3'000);
  EXPECT_LT(peak_, 24'000);
}

}  // namespace
}  // namespace zorvante
