// The music as a listener gets it: the show's WAV from a headless run and each song alone from mod2wav,
// measured with FFmpeg's EBU R128 meter (integrated loudness and true peak, ITU-R BS.1770); and the end of
// the show's sound, read from the WAV itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/builder_support.h"

namespace zorvante {
namespace {

// The loudness the songs are mixed to, how far each may stray from it and from the other, and the ceiling
// for the true peak: a player that converts or resamples the sound does not clip it.
constexpr double k_target_lufs = -16.0;
constexpr double k_tolerance_lu = 1.0;
constexpr double k_max_true_peak_dbtp = -1.0;

// The WAVs of one run of the suite (the process id keeps a developer's and CI's apart), removed at its end.
const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zorvante-loudness-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

class RemoveWorkDir : public ::testing::Environment {
 public:
  void TearDown() override { std::filesystem::remove_all(work_dir()); }
};
[[maybe_unused]] const auto* const k_remove_work_dir = ::testing::AddGlobalTestEnvironment(new RemoveWorkDir);

// The whole show with sound, as `zorvante --headless --wav` writes it (48 kHz, 16-bit stereo).
const std::filesystem::path& show_wav() {
  static const std::filesystem::path wav = [] {
    const auto path = work_dir() / "show.wav";
    const std::string command = std::string("'") + ZORVANTE_PROGRAM +
                                "' --headless --sound=auto --quiet --data '" + ZORVANTE_DATA_FILE +
                                "' --wav '" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }();
  return wav;
}

// A song of the built data file, once through, through the show's player and the chip.
std::filesystem::path song_wav(const char* name, std::size_t offset, std::size_t size) {
  const auto mod = work_dir() / (std::string(name) + ".mod");
  const auto wav = work_dir() / (std::string(name) + ".wav");
  const auto bytes = test::piece(offset, size);
  std::ofstream(mod, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const std::string command =
      std::string("'") + ZORVANTE_MOD2WAV + "' '" + mod.string() + "' '" + wav.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return wav;
}

struct Loudness {
  double integrated_lufs;
  double true_peak_dbtp;
};

// The number after `label` in FFmpeg's summary, which follows "Summary:" (the lines before it are per frame).
std::optional<double> summary_value(const std::string& log, const std::string& section,
                                    const std::string& label) {
  const auto summary = log.rfind("Summary:");
  if (summary == std::string::npos) return std::nullopt;
  const auto in_section = log.find(section, summary);
  if (in_section == std::string::npos) return std::nullopt;
  const auto at = log.find(label, in_section);
  if (at == std::string::npos) return std::nullopt;
  const std::string number = log.substr(at + label.size(), 24);
  if (number.find("-inf") != std::string::npos) return -INFINITY;
  char* end = nullptr;
  const double v = std::strtod(number.c_str(), &end);
  if (end == number.c_str()) return std::nullopt;
  return v;
}

std::optional<Loudness> measure(const std::filesystem::path& wav) {
  const std::string log = test::run("ffmpeg -nostdin -nostats -hide_banner -i '" + wav.string() +
                                    "' -filter_complex ebur128=peak=true -f null - 2>&1");
  const auto integrated = summary_value(log, "Integrated loudness:", "I:");
  const auto peak = summary_value(log, "True peak:", "Peak:");
  if (!integrated || !peak) {
    ADD_FAILURE() << "no loudness summary from ffmpeg for " << wav << ":\n" << log;
    return std::nullopt;
  }
  return Loudness{*integrated, *peak};
}

TEST(Loudness, TheShowAndEachSongPlayAtTheTargetLoudnessWithAPeakBelowTheCeiling) {
  if (!test::have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* what;
    std::filesystem::path wav;
  };
  const Case cases[] = {
      {"show", show_wav()},
      {"song_one", song_wav("song_one", 62'951, 276'350)},
      {"song_two", song_wav("song_two", 1'470'848, 13'926)},
  };
  std::vector<double> integrated;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Loudness> l = measure(c.wav);
    ASSERT_TRUE(l.has_value());
    RecordProperty(std::string(c.what) + "_lufs", std::to_string(l->integrated_lufs));
    RecordProperty(std::string(c.what) + "_dbtp", std::to_string(l->true_peak_dbtp));
    EXPECT_NEAR(l->integrated_lufs, k_target_lufs, k_tolerance_lu);
    EXPECT_LE(l->true_peak_dbtp, k_max_true_peak_dbtp);
    integrated.push_back(l->integrated_lufs);
  }
  // Neither song jumps out at the music change.
  EXPECT_LE(std::abs(integrated[1] - integrated[2]), k_tolerance_lu);
}

// The samples of a 16-bit stereo WAV, interleaved.
std::vector<int16_t> read_wav(const std::filesystem::path& path, int& rate) {
  const std::vector<uint8_t> file = test::read_file(path);
  std::vector<int16_t> samples;
  const auto u32 = [&](std::size_t at) {
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
  };
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    ADD_FAILURE() << path << " is no WAV file";
    return samples;
  }
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = u32(at + 4);
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
      EXPECT_EQ(file[at + 8] | file[at + 9] << 8, 1) << "PCM";
      EXPECT_EQ(file[at + 10] | file[at + 11] << 8, 2) << "stereo";
      EXPECT_EQ(file[at + 22] | file[at + 23] << 8, 16) << "16-bit";
      rate = int(u32(at + 12));
    } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
      const std::size_t count = std::min<std::size_t>(size, file.size() - at - 8) / 2;
      samples.resize(count);
      std::memcpy(samples.data(), file.data() + at + 8, 2 * count);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// The show ends while the credits' last fade-out keeps the screen black; by then the second song has faded
// out and every voice has stopped, so the sound ends on digital silence and turning the card off at the end
// is no step. The last sound before the silence is far below hearing: the voices stopped from the chip's
// lowest volume.
TEST(SoundEnd, TheShowsWavEndsOnDigitalSilenceReachedWithoutAStep) {
  int rate = 0;
  const std::vector<int16_t> s = read_wav(show_wav(), rate);
  ASSERT_EQ(rate, 48'000);
  ASSERT_GT(s.size(), std::size_t(2 * 60 * rate));
  std::size_t silent_from = s.size();
  while (silent_from >= 2 && s[silent_from - 1] == 0 && s[silent_from - 2] == 0) silent_from -= 2;
  const double silent_s = double(s.size() - silent_from) / 2 / rate;
  RecordProperty("trailing_silence_ms", std::to_string(int(silent_s * 1000)));
  EXPECT_GE(silent_s, 0.1) << "the sound still plays when the show ends";
  // The 50 ms before the silence, both channels: nothing louder than 64 of 32,768 (-54 dBFS).
  const std::size_t window = 2 * std::size_t(rate) / 20;
  int loudest = 0;
  for (std::size_t i = silent_from > window ? silent_from - window : 0; i < silent_from; ++i)
    loudest = std::max(loudest, std::abs(int(s[i])));
  EXPECT_LE(loudest, 64);
}

}  // namespace
}  // namespace zorvante
