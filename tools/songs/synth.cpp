/*
 * Provides the arithmetic for building samples: sine and exponential from series, then filters,
 * noise, additive waves and wavetables on top of them. Signals stay in double precision until
 * to_bytes scales and rounds them. The noise source and the filters carry state from call to call,
 * so their samples must be computed in order.
 */
#include "tools/songs/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zorvante::songs {

double sine_turns(double turns) {
  // Reduce to [-0.25, 0.25] turn, where the Taylor series to x^13 is accurate to about 1e-12.
  double t = turns - std::floor(turns);  // [0, 1)
  if (t > 0.5) t -= 1.0;                 // (-0.5, 0.5]
  // Folds the outer quarters back, as sin(pi - x) = sin(x): 0.3 turn becomes 0.2, and -0.3 becomes
  // -0.2.
  if (t > 0.25) t = 0.5 - t;
  if (t < -0.25) t = -0.5 - t;
  const double x = 2.0 * k_pi * t;
  const double x2 = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 6; ++n) {
    term = -term * x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double exp_of(double x) {
  // x = k ln2 + r with |r| <= ln2 / 2; e^r by its series, 2^k exactly.
  constexpr double ln2 = 0.69314718055994530942;
  // Adding 0.5 before the floor picks the nearest k, which keeps r small enough for the short
  // series. For x = 1, k is 1 and r about 0.307; the series gives 1.359, doubled to 2.718.
  const double k = std::floor(x / ln2 + 0.5);
  const double r = x - k * ln2;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n <= 16; ++n) {
    term = term * r / double(n);
    sum += term;
  }
  return std::ldexp(sum, int(k));
}

double pow2(double x) {
  return exp_of(x * 0.69314718055994530942);
}

double saturate(double x) {
  return x / std::sqrt(1.0 + x * x);
}

double note_hz(int midi) {
  return 440.0 * pow2(double(midi - 69) / 12.0);
}

namespace {
constexpr std::array<int, 36> k_periods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
}  // namespace

// An index outside 0..35 throws std::out_of_range; a negative one becomes huge in the cast and is
// caught too.
int note_period(int index) {
  return k_periods.at(std::size_t(index));
}

// The integer steps must stay as they are to match the chip's rate. Period 428 gives m = 8363 and
// q = 276 (remainder 20, no round-up), about 8320.4 bytes a second.
double period_rate_hz(int period) {
  const int m = 3579364 / period;
  int q = m * 100 / 3030;
  if (m * 100 % 3030 >= 1515) ++q;
  return double(q) * 30870.0 / 1024.0;
}

// A xorshift step. Zero would map to itself forever, which is why the constructor replaces a zero
// seed.
double Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return double(state_) / 2147483648.0 - 1.0;
}

// The cap at 0.49 keeps the tangent finite, and the resonance cap leaves k_ at 0.04 or more, so
// some damping remains. The filter state is not cleared, so the cutoff can be changed mid-sound.
void Svf::set(double cutoff_hz, double rate_hz, double resonance) {
  const double w = std::min(cutoff_hz / rate_hz, 0.49) * 0.5;  // turns of half the angle
  g_ = sine_turns(w) / sine_turns(w + 0.25);                   // tan(pi fc / fs)
  k_ = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
}

// Both outputs are computed from the old state before either integrator is updated; swapping those
// steps would change the filter.
Svf::Out Svf::process(double x) {
  const double a1 = 1.0 / (1.0 + g_ * (g_ + k_));
  const double a2 = g_ * a1;
  const double a3 = g_ * a2;
  const double v3 = x - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  return {v2, v1, x - k_ * v1 - v2};
}

void OnePole::set(double cutoff_hz, double rate_hz) {
  a_ = 1.0 - exp_of(-2.0 * k_pi * cutoff_hz / rate_hz);
}

// The full series tends to 1 - 2t over a cycle, a falling ramp from 1 to -1. The caller picks
// max_harmonic low enough to stay below half the sample rate.
double saw_additive(double turns, int max_harmonic) {
  double sum = 0;
  for (int h = 1; h <= max_harmonic; ++h) sum += sine_turns(turns * h) / h;
  return sum * (2.0 / k_pi);
}

// The result averages zero: it tends to 1 - duty during the pulse and -duty after it, so a duty of
// 0.25 gives 0.75 and -0.25.
double square_additive(double turns, int max_harmonic, double duty) {
  // A pulse is the difference of two saws, shifted by the duty cycle.
  return 0.5 * (saw_additive(turns, max_harmonic) - saw_additive(turns - duty, max_harmonic));
}

std::vector<int8_t> to_bytes(std::span<const double> wave, double peak) {
  double most = 0;
  for (double v : wave) most = std::max(most, std::abs(v));
  std::vector<int8_t> out(wave.size(), 0);
  // Silence leaves here, before the division by its zero maximum.
  if (most == 0) return out;
  const double scale = peak / most;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double v = std::floor(wave[i] * scale + 0.5);
    out[i] = int8_t(std::clamp(v, -127.0, 127.0));
  }
  return out;
}

// The wave must not be empty. Starts are even because loops are stored in words. The score adds
// the jump at the seam to its mismatch with the next step: after a last byte of 10, a start of 12,
// 14 scores 2 and 10, 14 scores 4. Ties keep the earliest start.
std::size_t best_loop_start(std::span<const int8_t> wave, std::size_t wanted, std::size_t search) {
  const int last = wave.back();
  std::size_t best = wanted & ~std::size_t{1};
  int best_step = 1 << 30;
  const std::size_t from = wanted > search ? wanted - search : 0;
  for (std::size_t i = from & ~std::size_t{1}; i <= wanted + search && i + 2 < wave.size(); i += 2) {
    // The loop start follows the last byte: the step there should look like an ordinary one.
    const int step =
        std::abs(int(wave[i]) - last) + std::abs(int(wave[i + 1]) - int(wave[i]) - (int(wave[i]) - last));
    if (step < best_step) {
      best_step = step;
      best = i;
    }
  }
  return best;
}

}  // namespace zorvante::songs

namespace zorvante::songs {

int64_t LoopClock::cycles(double cycles_per_byte) const {
  return int64_t(std::floor(cycles_per_byte * double(loop_length) + 0.5));
}

// The modulo is taken on integers, so the phase gathers no rounding error and is exactly 0 again
// at i = loop_length.
double LoopClock::phase(int64_t n, std::size_t i) const {
  const int64_t l = int64_t(loop_length);
  return double((n * int64_t(i)) % l) / double(l);
}

double lowpass_gain(double f, double fc) {
  const double r = f / fc;
  return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

double semitones(double n) {
  return pow2(n / 12.0);
}

}  // namespace zorvante::songs

namespace zorvante::songs {

// The extra last point repeats the first, so at() can interpolate past index 8191 without
// wrapping. The phase step shifts each harmonic by its index, leaving the fundamental in place.
Wavetable::Wavetable(std::span<const double> harmonics, double phase_step_turns) : table_(8193, 0.0) {
  for (std::size_t i = 0; i < 8192; ++i) {
    double sum = 0;
    for (std::size_t h = 0; h < harmonics.size(); ++h) {
      if (harmonics[h] == 0) continue;
      const double turns = double(h + 1) * double(i) / 8192.0 + phase_step_turns * double(h);
      sum += harmonics[h] * sine_turns(turns);
    }
    table_[i] = sum;
  }
  table_[8192] = table_[0];
}

double Wavetable::at(double turns) const {
  const double t = (turns - std::floor(turns)) * 8192.0;
  // For a tiny negative phase the subtraction can round to 1.0, making t 8192; the cap then reads
  // the last point with f = 1.
  const std::size_t i = std::min(std::size_t(t), std::size_t{8191});
  const double f = t - double(i);
  return table_[i] + (table_[i + 1] - table_[i]) * f;
}

// The fundamental must be above zero or the loop would not end. The limit is exclusive: 0.125 with
// limit 0.5 gives three harmonics.
std::vector<double> saw_harmonics(double fundamental, double cutoff, double limit) {
  std::vector<double> h;
  for (int n = 1; double(n) * fundamental < limit; ++n)
    h.push_back(lowpass_gain(double(n) * fundamental, cutoff) / double(n));
  return h;
}

// At a duty of 0.5 the even harmonics come out as zero, and Wavetable skips them.
std::vector<double> pulse_harmonics(double fundamental, double duty, double cutoff, double limit) {
  std::vector<double> h;
  for (int n = 1; double(n) * fundamental < limit; ++n)
    h.push_back(lowpass_gain(double(n) * fundamental, cutoff) * sine_turns(double(n) * duty * 0.5) /
                double(n));
  return h;
}

double smoothstep(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}

}  // namespace zorvante::songs
