#pragma once
// Sample synthesis: oscillators, envelopes, filters and noise, in double precision with our own sine and
// exponential (basic IEEE operations only, no library transcendental), so every host computes the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvante::songs {

inline constexpr double k_pi = 3.14159265358979323846;

// sin(2 pi turns), any argument.
double sine_turns(double turns);
// e^x for |x| below about 700.
double exp_of(double x);
// 2^x.
double pow2(double x);
// Smooth saturation to (-1, 1), odd and monotonic.
double saturate(double x);

// Frequency of a MIDI note number, A4 (69) = 440 Hz.
double note_hz(int midi);

// Bytes per second the chip plays at a period of the note table (finetune 0): the voice advances FC / 1024
// bytes per 30,870 Hz output sample, FC = round(3579364 / p * 100 / 3030).
double period_rate_hz(int period);
// The 36 periods of the note table at finetune 0, C-1 (856) first.
int note_period(int index);

// Deterministic noise in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  double next();

 private:
  uint32_t state_;
};

// Two-pole state-variable filter (trapezoidal form: stable at every cutoff below Nyquist).
class Svf {
 public:
  void set(double cutoff_hz, double rate_hz, double resonance);  // resonance 0 (none) .. 1 (self-oscillation)
  struct Out {
    double low, band, high;
  };
  Out process(double x);

 private:
  double g_ = 0, k_ = 2, ic1_ = 0, ic2_ = 0;
};

// One-pole low-pass.
class OnePole {
 public:
  void set(double cutoff_hz, double rate_hz);
  double process(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_ = 1, y_ = 0;
};

// Band-limited waveforms by additive synthesis: phase in turns, harmonics up to max_harmonic.
double saw_additive(double turns, int max_harmonic);
double square_additive(double turns, int max_harmonic, double duty);

// Scales to the given peak (of 127) and rounds to signed bytes. An all-zero input gives zeros.
std::vector<int8_t> to_bytes(std::span<const double> wave, double peak);

// Smallest loop-seam step: for a loop ending at the end of `wave`, the even loop start near `wanted` (within
// `search` bytes) where the wrap from the last byte to the start is smoothest.
std::size_t best_loop_start(std::span<const int8_t> wave, std::size_t wanted, std::size_t search);

}  // namespace zorvante::songs

namespace zorvante::songs {

// Loop-exact oscillators: a partial that makes a whole number of cycles in `loop_length` bytes repeats
// exactly over the loop, so a loop of any length closes without a seam.
struct LoopClock {
  std::size_t loop_length;
  // Whole cycles per loop nearest a frequency in cycles per byte.
  int64_t cycles(double cycles_per_byte) const;
  // Phase in turns of a partial with `cycles` per loop at byte `i`.
  double phase(int64_t cycles, std::size_t i) const;
};

// Gain of a two-pole low-pass at frequency f for cutoff fc (1 / sqrt(1 + (f / fc)^4)).
double lowpass_gain(double f, double fc);

// Frequency ratios of equal-tempered semitones.
double semitones(double n);

}  // namespace zorvante::songs

namespace zorvante::songs {

// One cycle of a band-limited waveform, built from harmonic amplitudes (index 0 = fundamental) and read with
// linear interpolation; 8192 points keep the interpolation error far below one step of an 8-bit sample.
class Wavetable {
 public:
  explicit Wavetable(std::span<const double> harmonics, double phase_step_turns = 0.0);
  double at(double turns) const;

 private:
  std::vector<double> table_;
};

// Harmonic amplitudes of a saw (1/h) and of a pulse of the given duty, through a low-pass at `cutoff` (both
// in cycles per byte), up to `limit` cycles per byte.
std::vector<double> saw_harmonics(double fundamental, double cutoff, double limit);
std::vector<double> pulse_harmonics(double fundamental, double duty, double cutoff, double limit);

// Smooth 0 -> 1 over x in [0, 1].
double smoothstep(double x);

}  // namespace zorvante::songs
