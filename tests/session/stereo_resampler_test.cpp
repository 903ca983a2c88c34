// The resampler from the chip's rate to the output's: pitch, level and timing of tones, what it removes,
// lengths across rate changes, and that the cut of the input never changes the bytes.
#include "session/stereo_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace zorvante {
namespace {

// A stereo tone as 16-bit frames: left at `hz`, right at 1.5 * hz, both at `amplitude`, from `phase`.
std::vector<int16_t> tone(int rate_hz, double hz, int64_t frames, double amplitude = 16'384,
                          double phase = 0) {
  std::vector<int16_t> v;
  v.reserve(std::size_t(2 * frames));
  for (int64_t n = 0; n < frames; ++n) {
    const double t = double(n) / rate_hz;
    v.push_back(int16_t(std::lround(amplitude * std::sin(phase + 2 * std::numbers::pi * hz * t))));
    v.push_back(
        int16_t(std::lround(amplitude * std::sin(1.5 * phase + 2 * std::numbers::pi * 1.5 * hz * t))));
  }
  return v;
}

// Pushes `in` in uneven blocks, as the chip hands its samples over.
void push_uneven(StereoResampler& r, const std::vector<int16_t>& in, int rate_hz, std::vector<int16_t>& out) {
  std::size_t at = 0;
  for (std::size_t block = 37; at < in.size(); block = block * 7 % 1'500 + 2) {
    const std::size_t n = std::min(block * 2, in.size() - at);
    r.push(std::span(in).subspan(at, n), rate_hz, out);
    at += n;
  }
}

// The RMS difference, in 16-bit steps, from the ideal tone over the middle half of the output (away from
// the edges, where the input starts and stops abruptly).
double tone_error(const std::vector<int16_t>& out, int rate_hz, double hz, double amplitude = 16'384) {
  const std::size_t frames = out.size() / 2;
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t n = frames / 4; n < frames * 3 / 4; ++n) {
    const double t = double(n) / rate_hz;
    const double left = amplitude * std::sin(2 * std::numbers::pi * hz * t);
    const double right = amplitude * std::sin(2 * std::numbers::pi * 1.5 * hz * t);
    sum += (out[2 * n] - left) * (out[2 * n] - left) + (out[2 * n + 1] - right) * (out[2 * n + 1] - right);
    count += 2;
  }
  return std::sqrt(sum / double(count));
}

double rms(const std::vector<int16_t>& s, std::size_t first_frame, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = 2 * first_frame; i < 2 * (first_frame + frames); ++i) sum += double(s[i]) * s[i];
  return std::sqrt(sum / double(2 * frames));
}

TEST(StereoResampler, TonesInThePassBandComeOutAsTheIdealToneAtTheNewRate) {
  // Sample for sample against the tone computed at the output's instants: pitch, level, phase (no delay) and
  // what images or aliases are left. The rounding of input and output alone is about 0.4 steps RMS; a linear
  // interpolation would be dozens of steps off at the upper tones.
  struct Case {
    int in_hz, out_hz;
    double hz;  // left tone; the right one is 1.5 times higher
  };
  for (const Case c : {Case{44'100, 48'000, 1'000}, Case{44'100, 48'000, 13'000}, Case{30'870, 48'000, 1'000},
                       Case{30'870, 48'000, 9'000}, Case{19'293, 48'000, 5'800}, Case{38'587, 48'000, 11'000},
                       Case{48'000, 44'100, 13'000}, Case{44'100, 22'050, 6'000}, Case{30'870, 22'050, 4'000},
                       Case{30'870, 44'100, 9'000}}) {
    SCOPED_TRACE(testing::Message() << c.in_hz << " -> " << c.out_hz << " Hz, tones at " << c.hz);
    StereoResampler r(c.out_hz);
    const int frames = c.in_hz / 2;
    std::vector<int16_t> out;
    push_uneven(r, tone(c.in_hz, c.hz, frames), c.in_hz, out);
    r.finish(out);
    EXPECT_EQ(out.size() / 2, std::size_t(std::llround(double(frames) / c.in_hz * c.out_hz)));
    EXPECT_LT(tone_error(out, c.out_hz, c.hz), 2.0);
  }
}

TEST(StereoResampler, TonesAboveTheOutputsNyquistFrequencyAreRemoved) {
  // Left and right past the new Nyquist frequency would fold back into the pass band at thousands of steps;
  // what is left is the stop band's 80 dB and the output's rounding.
  struct Case {
    int in_hz, out_hz;
    double hz;
  };
  for (const Case c : {Case{48'000, 32'000, 16'500}, Case{44'100, 22'050, 11'800}}) {
    SCOPED_TRACE(testing::Message() << c.in_hz << " -> " << c.out_hz << " Hz, tones at " << c.hz);
    StereoResampler r(c.out_hz);
    std::vector<int16_t> out;
    push_uneven(r, tone(c.in_hz, c.hz, c.in_hz / 2), c.in_hz, out);
    r.finish(out);
    const std::size_t frames = out.size() / 2;
    EXPECT_LT(rms(out, frames / 4, frames / 2), 2.5);
  }
}

TEST(StereoResampler, AConstantStaysExactlyConstant) {
  // Every row of the filter, interpolated or not, sums to exactly one.
  for (const int in_hz : {30'870, 19'293, 44'100, 38'587}) {
    SCOPED_TRACE(in_hz);
    StereoResampler r(48'000);
    const std::vector<int16_t> in(2 * std::size_t(in_hz), -12'345);
    std::vector<int16_t> out;
    push_uneven(r, in, in_hz, out);
    // Once the silence before the first frame is out of the filter's window: exactly the input.
    const auto first = std::size_t(r.half_width() * 48'000 / in_hz + 1);
    ASSERT_GT(out.size(), 4 * first);
    for (std::size_t i = 2 * first; i < out.size(); ++i) ASSERT_EQ(out[i], -12'345) << i;
  }
}

TEST(StereoResampler, EqualRatesPassStraightThroughAndSilenceStaysSilent) {
  const std::vector<int16_t> in = tone(48'000, 1'000, 4'800);
  StereoResampler same;
  std::vector<int16_t> out;
  push_uneven(same, in, 48'000, out);
  same.finish(out);
  EXPECT_EQ(out, in);

  StereoResampler r;
  std::vector<int16_t> quiet;
  r.push(std::vector<int16_t>(2 * 30'870, 0), 30'870, quiet);
  r.finish(quiet);
  EXPECT_EQ(quiet.size(), 2u * 48'000);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t s) { return s == 0; })) << "no dither noise";
}

TEST(StereoResampler, TheCutOfTheInputDoesNotChangeTheBytes) {
  // One block, or blocks of 1 to 1,013 frames, across a change of rate; with an exact and an interpolated
  // table.
  for (const int rate_hz : {30'870, 19'293}) {
    SCOPED_TRACE(rate_hz);
    const std::vector<int16_t> first = tone(rate_hz, 1'234, rate_hz / 2);
    const std::vector<int16_t> second = tone(44'100, 777, 10'000);
    std::vector<int16_t> whole, pieces;
    StereoResampler a;
    a.push(first, rate_hz, whole);
    a.push(second, 44'100, whole);
    a.finish(whole);
    StereoResampler b;
    for (const auto& [in, hz] : {std::pair{&first, rate_hz}, std::pair{&second, 44'100}}) {
      std::size_t at = 0;
      for (std::size_t chunk = 1; at < in->size(); chunk = chunk * 7 % 1'013 + 1) {
        const std::size_t n = std::min(2 * chunk, in->size() - at);
        b.push(std::span(*in).subspan(at, n), hz, pieces);
        at += n;
      }
    }
    b.finish(pieces);
    EXPECT_EQ(whole, pieces);
  }
}

TEST(StereoResampler, EachSegmentLastsAsLongAsItsInputAndTheToneRunsOnAcrossTheJoints) {
  // The chip's rate changes when the driver sets another number of voices: 14, 20, 32 (an interpolated
  // table), 15 voices. At each change the output so far is the input's duration, rounded to a frame.
  struct Segment {
    int rate_hz;
    int64_t frames;
  };
  const Segment segments[] = {{44'100, 13'230}, {30'870, 30'870}, {19'293, 9'999}, {41'160, 10'290}};
  StereoResampler r;
  std::vector<int16_t> out;
  double phase = 0;
  double seconds = 0;
  std::vector<std::size_t> joints;
  for (const Segment& s : segments) {
    if (!joints.empty()) {
      // The segment before ends as this one begins.
      r.push({}, s.rate_hz, out);
      EXPECT_EQ(r.frames_out(), std::llround(seconds * 48'000)) << "before " << s.rate_hz << " Hz";
    }
    push_uneven(r, tone(s.rate_hz, 1'000, s.frames, 12'000, phase), s.rate_hz, out);
    phase += 2 * std::numbers::pi * 1'000 * double(s.frames) / s.rate_hz;
    seconds += double(s.frames) / s.rate_hz;
    EXPECT_NEAR(r.input_seconds(), seconds, 1e-9);
    joints.push_back(std::size_t(std::llround(seconds * 48'000)));
  }
  r.finish(out);
  EXPECT_EQ(int64_t(out.size() / 2), std::llround(seconds * 48'000));
  EXPECT_EQ(r.frames_out(), int64_t(out.size() / 2));
  EXPECT_EQ(r.frames_in(), 13'230 + 30'870 + 9'999 + 10'290);
  // Away from the joints each segment is the tone at its instants; at a joint the level stays the tone's.
  std::size_t begin = 0;
  for (const std::size_t end : joints) {
    const std::vector<int16_t> part(out.begin() + std::ptrdiff_t(2 * (begin + 400)),
                                    out.begin() + std::ptrdiff_t(2 * (end - 400)));
    double worst = 0;
    for (std::size_t n = 0; n < part.size() / 2; ++n) {
      const double ideal = 12'000 * std::sin(2 * std::numbers::pi * 1'000 * double(begin + 400 + n) / 48'000);
      worst = std::max(worst, std::abs(part[2 * n] - ideal));
    }
    EXPECT_LT(worst, 8.0) << "segment ending at output frame " << end;
    if (end != joints.back()) {
      EXPECT_NEAR(rms(out, end - 480, 960), 12'000 / std::sqrt(2.0), 12'000 * 0.1) << "joint at " << end;
    }
    begin = end;
  }
}

TEST(StereoResampler, OutputKeepsUpWhileStreamingAndHeldInputStaysSmall) {
  // A live device gets its audio as it comes, a filter's half width behind, not at the end; what is held for
  // it does not grow over a long run.
  StereoResampler r;
  std::vector<int16_t> out;
  const std::vector<int16_t> second = tone(30'870, 1'000, 30'870);
  std::size_t most_held = 0;
  for (int s = 0; s < 20; ++s)
    for (std::size_t at = 0; at < second.size(); at += 2 * 617) {
      r.push(std::span(second).subspan(at, std::min<std::size_t>(2 * 617, second.size() - at)), 30'870, out);
      most_held = std::max(most_held, r.held_frames());
    }
  EXPECT_GT(r.frames_out(), 20 * 48'000 - 2 * r.half_width() * 48'000 / 30'870 - 2);
  EXPECT_LE(r.frames_out(), 20 * 48'000);
  EXPECT_LE(most_held, std::size_t(2 * r.half_width() + 617));
}

TEST(StereoResampler, RejectsRatesThatAreNotPositive) {
  EXPECT_THROW(StereoResampler(0), ResamplerError);
  StereoResampler r;
  std::vector<int16_t> out;
  EXPECT_THROW(r.push(std::vector<int16_t>(4, 0), 0, out), ResamplerError);
  EXPECT_THROW(r.push(std::vector<int16_t>(4, 0), -30'870, out), ResamplerError);
}

TEST(StereoResampler, FilterRowsSumToOneAndCannotOverflow) {
  // The rows' sums keep a constant constant; their halves' magnitudes keep any input's 32-bit sums in range,
  // at the full 15 bits of fraction.
  for (const auto& [in_hz, out_hz] :
       {std::pair{30'870, 48'000}, std::pair{44'100, 48'000}, std::pair{19'293, 48'000},
        std::pair{48'000, 44'100}, std::pair{44'100, 22'050}}) {
    SCOPED_TRACE(testing::Message() << in_hz << " -> " << out_hz);
    const ResamplerFilter f(in_hz, out_hz);
    ASSERT_EQ(f.width() % 16, 0);
    EXPECT_EQ(f.shift(), 15);
    const std::vector<int16_t>& rows = f.rows();
    for (std::size_t at = 0; at < rows.size(); at += std::size_t(f.width())) {
      int64_t sum = 0;
      int64_t magnitudes[2] = {0, 0};
      for (int j = 0; j < f.width(); ++j) {
        sum += rows[at + std::size_t(j)];
        magnitudes[2 * j / f.width()] += std::abs(rows[at + std::size_t(j)]);
      }
      ASSERT_EQ(sum, int64_t(1) << f.shift()) << "row " << at / std::size_t(f.width());
      for (const int64_t m : magnitudes) ASSERT_LT(32'768 * m, int64_t(1) << 31);
    }
  }
}

TEST(StereoResampler, EveryKernelMakesTheSameFramesAsThePlainRule) {
  // Half rows of 56 to 112 taps, across 16-tap steps or not, exact and interpolated tables; random input from
  // random phases, and windows of full-scale samples with the signs of the row's coefficients, which take the
  // half rows' sums to their bounds and the output to its clamp.
  const std::vector<ResamplerKernel> kernels = resampler_kernels();
  ASSERT_EQ(kernels.front(), ResamplerKernel::plain);
  std::mt19937 random(2024);
  const auto make = [&](const ResamplerFilter& f, ResamplerKernel kernel, const std::vector<int16_t>& left,
                        const std::vector<int16_t>& right, int64_t first, int64_t phase, std::size_t frames) {
    std::vector<int16_t> out(2 * frames);
    make_resampled_frames(f, kernel, left, right, first, phase, out);
    return out;
  };
  for (const auto& [in_hz, out_hz] :
       {std::pair{30'870, 48'000}, std::pair{19'293, 48'000}, std::pair{25'725, 22'050},
        std::pair{41'160, 32'000}, std::pair{28'064, 22'050}, std::pair{30'870, 22'050},
        std::pair{34'300, 22'050}, std::pair{32'495, 22'050}, std::pair{48'000, 44'100}}) {
    SCOPED_TRACE(testing::Message() << in_hz << " -> " << out_hz);
    const ResamplerFilter f(in_hz, out_hz);
    const auto width = std::size_t(f.width());
    std::uniform_int_distribution<int> sample(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int64_t> phase_of(0, f.phases() - 1);
    std::vector<int16_t> left(4'000), right(4'000);
    for (int16_t& v : left) v = int16_t(sample(random));
    for (int16_t& v : right) v = int16_t(sample(random));
    for (int run = 0; run < 4; ++run) {
      const int64_t first = run * 3;
      const int64_t phase = phase_of(random);
      // As many frames as the input holds windows for.
      const auto frames =
          std::size_t(((int64_t(left.size()) - int64_t(width) - first) * f.phases() - phase) / f.step());
      const std::vector<int16_t> plain = make(f, ResamplerKernel::plain, left, right, first, phase, frames);
      for (const ResamplerKernel kernel : kernels) {
        SCOPED_TRACE(int(kernel));
        EXPECT_EQ(make(f, kernel, left, right, first, phase, frames), plain);
      }
    }
    // Full scale, one frame at a time: the left input with the signs of the row (of the table row below it,
    // for an interpolated table), the right one against them.
    std::vector<int64_t> phases{0, 1, f.phases() / 2, f.phases() - 1};
    for (int i = 0; i < 12; ++i) phases.push_back(phase_of(random));
    for (const int64_t phase : phases) {
      const int64_t row = f.row_index(phase);
      const auto c = std::span(f.rows()).subspan(std::size_t(row) * width, width);
      for (int16_t low = INT16_MIN; const int16_t high : {int16_t(INT16_MAX), int16_t(INT16_MIN)}) {
        std::vector<int16_t> l(width), r(width);
        for (std::size_t j = 0; j < width; ++j) {
          l[j] = c[j] >= 0 ? high : low;
          r[j] = c[j] >= 0 ? low : high;
        }
        const std::vector<int16_t> plain = make(f, ResamplerKernel::plain, l, r, 0, phase, 1);
        for (const ResamplerKernel kernel : kernels) {
          SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << ", phase " << phase);
          EXPECT_EQ(make(f, kernel, l, r, 0, phase, 1), plain);
        }
        low = INT16_MAX;
      }
    }
  }
}

TEST(StereoResampler, OwnSineMatchesTheLibrarys) {
  for (const double x : {0.0, 1e-9, 0.1, 0.25, 0.5, 0.75, 1.0, 1.3, -0.4, -2.7, 17.125, 55.55, -100.01}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(sin_pi(x), std::sin(std::numbers::pi * x), 1e-13);
  }
}

}  // namespace
}  // namespace zorvante
