#include "web/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/resampler.h"

namespace zorvante {
namespace {

// A stereo tone as 16-bit frames: left at `hz`, right at 1.5 * hz, both at half of full scale.
std::vector<int16_t> tone(int rate_hz, double hz, int frames) {
  std::vector<int16_t> v;
  for (int n = 0; n < frames; ++n) {
    const double t = double(n) / rate_hz;
    v.push_back(int16_t(std::lround(16384.0 * std::sin(2 * std::numbers::pi * hz * t))));
    v.push_back(int16_t(std::lround(16384.0 * std::sin(2 * std::numbers::pi * 1.5 * hz * t))));
  }
  return v;
}

// Pushes `in` in uneven blocks, as the chip hands its samples over, then finishes.
std::vector<float> resample(SincResampler& r, const std::vector<int16_t>& in, int rate_hz) {
  std::vector<float> out;
  std::size_t at = 0;
  for (std::size_t block = 37; at < in.size(); block = block * 7 % 1500 + 2) {
    const std::size_t n = std::min(block * 2, in.size() - at);
    r.push(std::span(in).subspan(at, n), rate_hz, out);
    at += n;
  }
  r.finish(out);
  return out;
}

// The RMS difference from the ideal tone over the middle half of the output (away from the edges, where the
// input starts and stops abruptly).
double tone_error(const std::vector<float>& out, int rate_hz, double hz) {
  const std::size_t frames = out.size() / 2;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t n = frames / 4; n < frames * 3 / 4; ++n) {
    const double t = double(n) / rate_hz;
    const double left = 0.5 * std::sin(2 * std::numbers::pi * hz * t);
    const double right = 0.5 * std::sin(2 * std::numbers::pi * 1.5 * hz * t);
    sum += (out[2 * n] - left) * (out[2 * n] - left) + (out[2 * n + 1] - right) * (out[2 * n + 1] - right);
    count += 2;
  }
  return std::sqrt(sum / double(count));
}

TEST(WebResampler, TonesInThePassBandComeOutAsTheIdealToneAtTheNewRate) {
  // The 16-bit input itself carries rounding noise of 1 / 32768 / sqrt(12) RMS, about 8.8e-6: the output
  // may add little to that. Linear interpolation would be a hundred times off at the upper tones.
  struct Case {
    int in_hz, out_hz;
    double hz;  // left tone; the right one is 1.5 times higher
  };
  for (const Case c : {Case{44'100, 48'000, 1'000}, Case{44'100, 48'000, 13'000}, Case{19'293, 48'000, 5'800},
                       Case{48'000, 44'100, 13'000}, Case{44'100, 32'000, 9'500}}) {
    SCOPED_TRACE(testing::Message() << c.in_hz << " -> " << c.out_hz << " Hz, tones at " << c.hz);
    SincResampler r(c.out_hz);
    const int frames = c.in_hz / 2;
    const std::vector<float> out = resample(r, tone(c.in_hz, c.hz, frames), c.in_hz);
    EXPECT_EQ(out.size() / 2, std::size_t(std::llround(double(frames) / c.in_hz * c.out_hz)));
    EXPECT_LT(tone_error(out, c.out_hz, c.hz), 1.5e-5);
  }
}

TEST(WebResampler, ToneAboveTheOutputsNyquistFrequencyIsRemoved) {
  // 48 kHz down to 32 kHz: tones at 16.5 and 24.75 kHz lie past the new 16 kHz Nyquist frequency and would
  // alias to 15.5 and 7.25 kHz. What is left is the input's rounding noise.
  SincResampler r(32'000);
  const std::vector<float> out = resample(r, tone(48'000, 16'500, 24'000), 48'000);
  double sum = 0;
  const std::size_t frames = out.size() / 2;
  for (std::size_t i = frames / 4 * 2; i < frames * 3 / 4 * 2; ++i) sum += double(out[i]) * out[i];
  EXPECT_LT(std::sqrt(sum / double(frames)), 1.5e-5);
}

TEST(WebResampler, EqualRatesPassFramesThroughUnchanged) {
  SincResampler r(44'100);
  const std::vector<int16_t> in = tone(44'100, 3'000, 1'000);
  const std::vector<float> out = resample(r, in, 44'100);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], float(in[i]) / 32768.0f) << i;
}

TEST(WebResampler, MatchesTheNativeResamplerInLengthAndTimingAcrossRateChanges) {
  // The chip's rate changes when the driver sets another number of voices: both resamplers end a segment
  // there and cut it to its duration, so their outputs stay the same length, frame for frame in time.
  struct Segment {
    int rate_hz;
    int frames;
    double hz;
  };
  const Segment segments[] = {{44'100, 30'000, 700}, {41'160, 20'011, 2'300}, {44'100, 17'777, 6'100}};
  SincResampler web(48'000);
  StereoResampler native(48'000);
  std::vector<float> web_out;
  std::vector<int16_t> native_out;
  std::vector<std::size_t> boundaries;
  double seconds = 0;
  for (const Segment& s : segments) {
    const std::vector<int16_t> in = tone(s.rate_hz, s.hz, s.frames);
    for (std::size_t at = 0; at < in.size(); at += 1'024) {
      const auto block = std::span(in).subspan(at, std::min<std::size_t>(1'024, in.size() - at));
      web.push(block, s.rate_hz, web_out);
      native.push(block, s.rate_hz, native_out);
    }
    seconds += double(s.frames) / s.rate_hz;
    boundaries.push_back(std::size_t(std::llround(seconds * 48'000)));
  }
  web.finish(web_out);
  native.finish(native_out);
  ASSERT_EQ(web_out.size(), native_out.size());
  EXPECT_EQ(web.frames_out(), native.frames_out());
  // Away from the segments' edges (where each resampler pads its own way) the two agree to within a few
  // 16-bit steps: the same signal at the same instants.
  std::size_t begin = 0;
  for (const std::size_t end : boundaries) {
    double worst = 0;
    for (std::size_t n = begin + 200; n + 200 < end; ++n)
      for (std::size_t ch = 0; ch < 2; ++ch)
        worst = std::max(worst, std::abs(double(web_out[2 * n + ch]) * 32768.0 - native_out[2 * n + ch]));
    EXPECT_LT(worst, 4.0) << "segment ending at output frame " << end;
    begin = end;
  }
}

}  // namespace
}  // namespace zorvante
