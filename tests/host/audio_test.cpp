// The WAV writer and the resampler from the chip's rate to the output rate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "host/resampler.h"
#include "host/wav_writer.h"

namespace zorvante {
namespace {

namespace fs = std::filesystem;

// ---- WAV ----

fs::path temp_path(const std::string& name) {
  return fs::path(::testing::TempDir()) / ("zorvante_audio_" + std::to_string(::getpid()) + "_" + name);
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b[at] | b[at + 1] << 8);
}
std::string tag(const std::vector<uint8_t>& b, size_t at) {
  return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// Checks every header field for `frames` stereo frames at `rate`.
void expect_header(const std::vector<uint8_t>& b, int rate, uint32_t frames) {
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(tag(b, 0), "RIFF");
  EXPECT_EQ(le32(b, 4), 36 + frames * 4);
  EXPECT_EQ(tag(b, 8), "WAVE");
  EXPECT_EQ(tag(b, 12), "fmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1) << "PCM";
  EXPECT_EQ(le16(b, 22), 2) << "channels";
  EXPECT_EQ(le32(b, 24), uint32_t(rate));
  EXPECT_EQ(le32(b, 28), uint32_t(rate) * 4) << "bytes per second";
  EXPECT_EQ(le16(b, 32), 4) << "block align";
  EXPECT_EQ(le16(b, 34), 16) << "bits per sample";
  EXPECT_EQ(tag(b, 36), "data");
  EXPECT_EQ(le32(b, 40), frames * 4);
  EXPECT_EQ(b.size(), 44 + size_t(frames) * 4);
}

TEST(WavWriterTest, HeaderFieldsAndSamplesForEachRate) {
  for (const int rate : {48'000, 30'870, 44'100, 19'293}) {
    const fs::path path = temp_path("rate" + std::to_string(rate) + ".wav");
    std::vector<int16_t> first, second;
    for (int i = 0; i < 300; ++i) first.push_back(int16_t(i * 211 - 32768));
    second = {-1, 0, 32767, -32768, 0x1234, int16_t(0xABCD)};
    {
      WavWriter wav(path, rate);
      wav.write(first);
      wav.write(second);
      EXPECT_EQ(wav.frames_written(), 153);
      wav.close();
    }
    const std::vector<uint8_t> b = read_file(path);
    expect_header(b, rate, 153);
    if (b.size() != 44 + 153 * 4) continue;
    std::vector<int16_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(int16_t(le16(b, 44 + 2 * i)), all[i]) << i;
    fs::remove(path);
  }
}

TEST(WavWriterTest, HeaderIsFixedUpWithoutCloseAndForAnEmptyStream) {
  const fs::path unclosed = temp_path("unclosed.wav");
  const fs::path empty = temp_path("empty.wav");
  {
    WavWriter wav(unclosed, 48'000);
    wav.write(std::vector<int16_t>(2 * 1000, 7));
    WavWriter nothing(empty, 48'000);
  }
  expect_header(read_file(unclosed), 48'000, 1000);
  expect_header(read_file(empty), 48'000, 0);
  fs::remove(unclosed);
  fs::remove(empty);
}

TEST(WavWriterTest, FailuresNameTheFile) {
  const fs::path missing_dir = temp_path("no_such_dir") / "out.wav";
  try {
    WavWriter wav(missing_dir, 48'000);
    FAIL() << "created a file in a missing directory";
  } catch (const WavError& e) {
    EXPECT_NE(std::string(e.what()).find(missing_dir.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot create"), std::string::npos) << e.what();
  }
  EXPECT_THROW(WavWriter(temp_path("zero.wav"), 0), WavError);
  // A full disk shows up at a write or at the close, never silently.
  if (fs::exists("/dev/full")) {
    try {
      WavWriter wav("/dev/full", 48'000);
      wav.write(std::vector<int16_t>(2 * 100'000, 1));
      wav.close();
      FAIL() << "no error on a full device";
    } catch (const WavError& e) {
      EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
  }
}

// ---- Resampler ----

// A stereo tone: left at `amplitude`, right at half of it.
std::vector<int16_t> tone(double hz, double rate, double seconds, double amplitude = 12'000,
                          double phase = 0) {
  const size_t frames = size_t(std::llround(seconds * rate));
  std::vector<int16_t> out;
  out.reserve(2 * frames);
  for (size_t k = 0; k < frames; ++k) {
    const double s = std::sin(phase + 2 * std::numbers::pi * hz * double(k) / rate);
    out.push_back(int16_t(std::lround(amplitude * s)));
    out.push_back(int16_t(std::lround(amplitude / 2 * s)));
  }
  return out;
}

double rms(const std::vector<int16_t>& s, size_t first_frame, size_t frames, int channel) {
  double sum = 0;
  for (size_t k = first_frame; k < first_frame + frames; ++k)
    sum += double(s[2 * k + size_t(channel)]) * s[2 * k + size_t(channel)];
  return std::sqrt(sum / double(frames));
}

int zero_crossings(const std::vector<int16_t>& s, size_t first_frame, size_t frames) {
  int crossings = 0;
  for (size_t k = first_frame + 1; k < first_frame + frames; ++k)
    crossings += (s[2 * (k - 1)] < 0) != (s[2 * k] < 0);
  return crossings;
}

// Pushes `in` in pieces of `chunk` frames, as the chip hands on its output once a frame.
void push_chunked(StereoResampler& r, const std::vector<int16_t>& in, double rate, size_t chunk,
                  std::vector<int16_t>& out) {
  for (size_t at = 0; at < in.size(); at += 2 * chunk) {
    const size_t n = std::min(2 * chunk, in.size() - at);
    r.push(std::span<const int16_t>(in.data() + at, n), rate, out);
  }
}

struct RateCase {
  double in_hz;
  int out_hz;
};

class ResamplerRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ResamplerRateTest, ToneKeepsItsPitchLevelAndDuration) {
  const RateCase c = GetParam();
  const double seconds = 2.0;
  const std::vector<int16_t> in = tone(1000, c.in_hz, seconds);
  StereoResampler r(c.out_hz);
  std::vector<int16_t> out;
  push_chunked(r, in, c.in_hz, 441, out);
  r.finish(out);
  const size_t in_frames = in.size() / 2;
  ASSERT_EQ(out.size() % 2, 0u);
  EXPECT_EQ(int64_t(out.size() / 2), std::llround(double(in_frames) / c.in_hz * c.out_hz));
  EXPECT_EQ(r.frames_out(), int64_t(out.size() / 2));
  // Away from the edges: 1,000 Hz is 2,000 zero crossings a second, at the input's level on both channels.
  const size_t margin = size_t(c.out_hz / 10);
  const size_t span = size_t(c.out_hz);  // one second
  EXPECT_NEAR(zero_crossings(out, margin, span), 2000, 2);
  const double in_rms = rms(in, size_t(c.in_hz / 10), size_t(c.in_hz), 0);
  EXPECT_NEAR(20 * std::log10(rms(out, margin, span, 0) / in_rms), 0.0, 0.05);
  EXPECT_NEAR(20 * std::log10(rms(out, margin, span, 1) / in_rms), -6.02, 0.05) << "right stays right";
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerRateTest,
                         ::testing::Values(RateCase{30'870, 48'000}, RateCase{44'100, 48'000},
                                           RateCase{19'293, 48'000}, RateCase{38'587.5, 48'000},
                                           RateCase{30'870, 44'100}, RateCase{30'870, 22'050}));

TEST(ResamplerTest, RateChangesMidStreamKeepTheDurationAndThePitch) {
  // 0.3 s at 14 voices, 1 s at 20, 0.25 s at 15: the tone runs on across the joints.
  const double rates[] = {44'100, 30'870, 41'160};
  const double seconds[] = {0.3, 1.0, 0.25};
  StereoResampler r;
  std::vector<int16_t> out;
  double phase = 0;
  double total = 0;
  std::vector<size_t> joints;
  for (int i = 0; i < 3; ++i) {
    const std::vector<int16_t> in = tone(1000, rates[i], seconds[i], 12'000, phase);
    phase += 2 * std::numbers::pi * 1000 * double(in.size() / 2) / rates[i];
    push_chunked(r, in, rates[i], 500, out);
    total += double(in.size() / 2) / rates[i];
    joints.push_back(size_t(std::llround(total * 48'000)));
  }
  r.finish(out);
  EXPECT_EQ(int64_t(out.size() / 2), std::llround(total * 48'000));
  EXPECT_NEAR(r.input_seconds(), total, 1e-9);
  // The middle segment, clear of the joints, and the whole stream: 2,000 crossings a second.
  EXPECT_NEAR(zero_crossings(out, joints[0] + 2400, 38'400), 1600, 2);
  EXPECT_NEAR(zero_crossings(out, 0, out.size() / 2), 2 * 1000 * total, 4);
  // No gap or burst at a joint: the level near each joint stays that of the tone.
  for (size_t j = 0; j < 2; ++j) {
    const double level = rms(out, joints[j] - 480, 960, 0);
    EXPECT_NEAR(level, 12'000 / std::sqrt(2.0), 12'000 * 0.1) << "joint " << j;
  }
}

TEST(ResamplerTest, ChunkingDoesNotChangeTheOutput) {
  const std::vector<int16_t> in = tone(1234, 30'870, 0.5);
  std::vector<int16_t> whole, pieces;
  StereoResampler a;
  a.push(in, 30'870, whole);
  a.finish(whole);
  StereoResampler b;
  size_t at = 0;
  for (size_t chunk = 1; at < in.size(); chunk = chunk * 7 % 1013 + 1) {
    const size_t n = std::min(2 * chunk, in.size() - at);
    b.push(std::span<const int16_t>(in.data() + at, n), 30'870, pieces);
    at += n;
  }
  b.finish(pieces);
  EXPECT_EQ(whole, pieces);
}

TEST(ResamplerTest, OutputKeepsUpWhileStreaming) {
  // A live device gets its audio as it comes, a few milliseconds behind, not at the end.
  StereoResampler r;
  std::vector<int16_t> out;
  push_chunked(r, tone(1000, 30'870, 1.0), 30'870, 441, out);
  EXPECT_GT(r.frames_out(), 48'000 - 48'000 / 50);
  EXPECT_LE(r.frames_out(), 48'000);
}

TEST(ResamplerTest, EqualRatesPassStraightThroughAndSilenceStaysSilent) {
  const std::vector<int16_t> in = tone(1000, 48'000, 0.1);
  StereoResampler same;
  std::vector<int16_t> out;
  same.push(in, 48'000, out);
  same.finish(out);
  EXPECT_EQ(out, in);

  StereoResampler r;
  std::vector<int16_t> quiet;
  r.push(std::vector<int16_t>(2 * 30'870, 0), 30'870, quiet);
  r.finish(quiet);
  EXPECT_EQ(quiet.size(), 2u * 48'000);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t s) { return s == 0; })) << "no dither noise";
}

TEST(ResamplerTest, RejectsRatesThatAreNotPositive) {
  EXPECT_THROW(StereoResampler(0), ResamplerError);
  StereoResampler r;
  std::vector<int16_t> out;
  EXPECT_THROW(r.push(std::vector<int16_t>(4, 0), 0.0, out), ResamplerError);
  EXPECT_THROW(r.push(std::vector<int16_t>(4, 0), -30'870.0, out), ResamplerError);
}

}  // namespace
}  // namespace zorvante
