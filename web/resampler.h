#pragma once
// A streaming stereo resampler for the page's sound output: interleaved 16-bit frames in at the chip's rate
// (which changes when a driver sets another number of active voices), floating-point frames out at the
// output's rate. A band-limited, linear-phase Kaiser-windowed sinc of the native program's quality: a pass
// band flat to 91% of the lower Nyquist frequency, 120 dB of stop band from the Nyquist frequency on.
//
// Output frame n of a segment is the input's value at time n / output rate after the segment's first frame,
// so the output keeps the input's timing with no delay of its own; it is held back until the input reaches
// the filter's half width past it, and finish() or a change of input rate releases it. A segment's output is
// then cut or padded to its input's duration rounded to the nearest output frame, so the sound stays locked
// to the clock that made it, as in the native program.
#include <cstdint>
#include <span>
#include <vector>

namespace zorvante {

class SincResampler {
 public:
  explicit SincResampler(int output_rate_hz);

  // Takes interleaved frames produced at input_rate_hz (> 0) and appends the output frames now ready to
  // `out`, as interleaved values in -1..1 (a 16-bit value v is v / 32768).
  void push(std::span<const int16_t> stereo, int input_rate_hz, std::vector<float>& out);
  // Ends the stream: appends what the filter still holds, so the output's length matches the whole input.
  void finish(std::vector<float>& out);

  int output_rate_hz() const { return output_rate_hz_; }
  int64_t frames_out() const { return frames_out_; }
  // Input frames on each side of an output frame that shape it (the filter's half width).
  int half_width() const { return half_width_; }

 private:
  void begin_segment(int input_rate_hz);
  void end_segment(std::vector<float>& out);
  void make_filter();
  // Appends the outputs whose filter window lies wholly in the input held so far.
  void produce(std::vector<float>& out, int64_t limit);

  int output_rate_hz_;
  int input_rate_hz_ = 0;
  bool started_ = false;
  int half_width_ = 0;
  // (k_phases + 1) rows of 2 * half_width_ taps: row p is the filter at a fraction p / k_phases of an input
  // frame past the window's centre tap.
  std::vector<float> taps_;
  // The segment's input frames from `held_first_` on (interleaved, as -1..1), with half_width_ - 1 zero
  // frames before the segment's first frame.
  std::vector<float> held_;
  int64_t held_first_ = 0;
  int64_t segment_in_ = 0;   // input frames of this segment
  int64_t segment_out_ = 0;  // output frames of this segment
  double closed_seconds_ = 0;
  int64_t frames_out_ = 0;
  int64_t closed_out_ = 0;  // output frames of the segments before this one
};

}  // namespace zorvante
