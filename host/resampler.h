#pragma once
// A streaming stereo resampler for the sound chip's output: interleaved 16-bit frames in at the chip's rate,
// which changes when a driver sets another number of active voices, out at a fixed rate (48 kHz unless told).
// The filtering is libsoxr's high-quality band-limited resampler, never sample dropping or repeating.
//
// A change of input rate ends one resampling segment and begins the next: the old filter is drained, and the
// output is cut or padded by at most a frame or so so that its length always matches the input's duration
// (sum of frames / rate) rounded to the nearest output frame. So audio stays locked to the clock that made
// it. Within a segment the output trails the input by the filter's delay (a few milliseconds); finish()
// flushes it.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

struct soxr;

namespace zorvante {

class ResamplerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StereoResampler {
 public:
  static constexpr int k_default_output_rate_hz = 48'000;

  explicit StereoResampler(int output_rate_hz = k_default_output_rate_hz);
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // Takes interleaved frames produced at input_rate_hz and appends the output frames now ready to `out`.
  void push(std::span<const int16_t> stereo, double input_rate_hz, std::vector<int16_t>& out);
  // Ends the stream: appends what the filter still holds, so the output's length matches the whole input.
  void finish(std::vector<int16_t>& out);

  int output_rate_hz() const { return output_rate_hz_; }
  int64_t frames_in() const { return frames_in_; }
  int64_t frames_out() const { return frames_out_; }
  // The input's duration so far, in seconds.
  double input_seconds() const { return closed_seconds_ + double(segment_frames_) / segment_rate_hz_; }

 private:
  void begin_segment(double input_rate_hz);
  void end_segment(std::vector<int16_t>& out);
  void run(const int16_t* in, size_t frames, std::vector<int16_t>& out);

  int output_rate_hz_;
  soxr* soxr_ = nullptr;  // null while the rates are equal: frames pass straight through
  double segment_rate_hz_ = 0;
  int64_t segment_frames_ = 0;  // input frames of the present segment
  double closed_seconds_ = 0;   // duration of the segments before it
  int64_t frames_in_ = 0;
  int64_t frames_out_ = 0;
  bool started_ = false;
};

}  // namespace zorvante
