#pragma once
// A streaming stereo resampler for the sound chip's output: interleaved 16-bit frames in at the chip's rate,
// which changes when a driver sets another number of active voices, out at a fixed rate (48 kHz unless told).
// Every front end uses it: the live sound, the WAV and video files, zorvante-mod2wav and the browser page.
//
// A fixed-point polyphase filter: a Kaiser-windowed sinc in 16-bit coefficients (each row sums to exactly 1,
// so a constant stays constant), 32-bit sums, rounded and clamped to 16 bits. Integer arithmetic only past
// the table's making, whose sine is the resampler's own, so the same input gives the same bytes on every
// machine and in the browser. The pass band ends at 20 kHz or 90.7% of the lower Nyquist frequency, whichever
// is lower; the stop band begins where nothing audible can fold back: at the lower Nyquist frequency, or,
// when both rates are high enough that the pass band reaches 20 kHz, at the output's rate less 20 kHz (what
// lies between is heard at 20 kHz or above).
//
// Output frame n of a segment is the input's value at time n / output rate after the segment's first frame,
// so the output keeps the input's timing with no delay of its own; it is held back until the input reaches
// the filter's half width past it, and finish() or a change of input rate releases it. A segment's output is
// then cut or padded to its input's duration rounded to the nearest output frame, so the sound stays locked
// to the clock that made it. Equal rates pass frames straight through.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace zorvante {

class ResamplerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the filter is drawn up. The defaults are the resampler's; the others are for measuring alternatives.
struct ResamplerDesign {
  double pass_fraction = 0.907;  // of the lower Nyquist frequency, up to `audible_hz`
  double audible_hz = 20'000;
  double stop_band_db = 80;
  // Whether the stop band may begin past the lower Nyquist frequency where what folds back is ultrasonic.
  bool ultrasonic_transition = true;
};

// One rate pair's filter: `phases` rows of `width` coefficients, row p for an output lying p / phases of an
// input frame past input frame i, over input frames i - width / 2 + 1 to i + width / 2 (a multiple of 16). A
// coefficient c stands for c / 2^shift: 15 bits of fraction, or fewer where the coefficients of half a row
// add up in magnitude to 2 or more (each half's 32-bit sum then still cannot overflow, for any input). When
// the ratio needs more phases than `k_max_phases`, the table holds k_interpolated_rows + 1 rows and a phase's
// row is interpolated linearly between the two nearest.
class ResamplerFilter {
 public:
  static constexpr int k_max_phases = 2'048;
  static constexpr int k_interpolated_rows = 512;

  ResamplerFilter(int input_rate_hz, int output_rate_hz, const ResamplerDesign& design = {});

  int input_rate_hz() const { return input_rate_hz_; }
  int width() const { return width_; }
  int half_width() const { return width_ / 2; }
  // The input frames an output advances by, as step_whole + step_fraction / phases.
  int64_t phases() const { return phases_; }
  int64_t step() const { return step_; }
  bool interpolated() const { return interpolated_; }
  int shift() const { return shift_; }
  double pass_band_hz() const { return pass_hz_; }
  double stop_band_hz() const { return stop_hz_; }
  // The table: rows of width() coefficients. An interpolated table's rows are in phase order; otherwise row k
  // is the one for phase k * step mod phases, the order in which one output after another visits them, so
  // the table is read straight through.
  const std::vector<int16_t>& rows() const { return rows_; }
  // Where the row for `phase` (below phases()) lies in rows(), in rows.
  int64_t row_index(int64_t phase) const {
    return interpolated_ ? phase * k_interpolated_rows / phases_ : phase * visit_inverse_ % phases_;
  }

 private:
  int input_rate_hz_;
  int width_ = 0;
  int shift_ = 15;
  int64_t phases_ = 1;
  int64_t step_ = 1;
  bool interpolated_ = false;
  int64_t visit_inverse_ = 0;  // the inverse of step modulo phases: the visit of a phase
  double pass_hz_ = 0;
  double stop_hz_ = 0;
  std::vector<int16_t> rows_;
};

// sin(pi * x) from + - * / alone, so the filter tables come out the same wherever they are made.
double sin_pi(double x);

// How output frames are made: the plain rule, or where the machine has them, 128-bit (SSE2) or 256-bit (AVX2)
// vector multiply-adds, which give the same bytes.
enum class ResamplerKernel { plain, sse2, avx2 };
// The kernels this machine can run, the plain rule first and the fastest last; a resampler uses the last.
std::vector<ResamplerKernel> resampler_kernels();
// Output frames into `out` (interleaved, out.size() / 2 of them) from one channel each in `left` and `right`:
// the first frame's window begins at input frame `first`, so it lies at input frame first + half_width() - 1
// and phase / phases of a frame further; each next frame a step further on.
void make_resampled_frames(const ResamplerFilter& filter, ResamplerKernel kernel,
                           std::span<const int16_t> left, std::span<const int16_t> right, int64_t first,
                           int64_t phase, std::span<int16_t> out);

class StereoResampler {
 public:
  static constexpr int k_default_output_rate_hz = 48'000;

  explicit StereoResampler(int output_rate_hz = k_default_output_rate_hz, const ResamplerDesign& design = {});
  ~StereoResampler();
  // A copy goes on from the same point with the same output (the filter tables are shared): a session keeps
  // one at each step start to resample from there after a seek.
  StereoResampler(const StereoResampler&) = default;
  StereoResampler& operator=(const StereoResampler&) = default;

  // Takes interleaved frames produced at input_rate_hz and appends the output frames now ready to `out`.
  void push(std::span<const int16_t> stereo, int input_rate_hz, std::vector<int16_t>& out);
  // Ends the stream: appends what the filter still holds, so the output's length matches the whole input.
  void finish(std::vector<int16_t>& out);

  int output_rate_hz() const { return output_rate_hz_; }
  int64_t frames_in() const { return frames_in_; }
  int64_t frames_out() const { return frames_out_; }
  // The input's duration so far, in seconds.
  double input_seconds() const { return closed_seconds_ + double(segment_in_) / double(input_rate_hz_); }
  // Input frames on each side of an output frame that shape it (0 while the rates are equal).
  int half_width() const;
  // Input frames held for the outputs to come.
  std::size_t held_frames() const { return left_.size(); }

 private:
  void begin_segment(int input_rate_hz);
  void end_segment(std::vector<int16_t>& out);
  // Appends the outputs up to `limit` whose filter window lies wholly in the input held so far.
  void produce(std::vector<int16_t>& out, int64_t limit);

  int output_rate_hz_;
  ResamplerDesign design_;
  ResamplerKernel kernel_;
  int input_rate_hz_;
  bool started_ = false;
  // The filters of the last few input rates: a driver may switch between two voice counts and back.
  std::vector<std::shared_ptr<const ResamplerFilter>> filters_;
  const ResamplerFilter* filter_ = nullptr;  // null while the rates are equal
  // The segment's input from frame `held_first_` on, one channel each, with silence before its first frame.
  std::vector<int16_t> left_, right_;
  int64_t held_first_ = 0;
  // Where the next output lies: input frame `next_frame_` and next_phase_ / phases of the next.
  int64_t next_frame_ = 0;
  int64_t next_phase_ = 0;
  std::vector<int16_t> scratch_;
  int64_t segment_in_ = 0;   // input frames of this segment
  int64_t segment_out_ = 0;  // output frames of this segment
  double closed_seconds_ = 0;
  int64_t closed_out_ = 0;  // output frames of the segments before this one
  int64_t frames_in_ = 0;
  int64_t frames_out_ = 0;
};

}  // namespace zorvante
