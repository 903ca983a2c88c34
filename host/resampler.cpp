/*
 * Converts interleaved 16-bit stereo from a changing input rate to one fixed output rate with
 * libsoxr. push() cuts the input into segments of constant rate: a new rate ends the old segment
 * and begins another, and a segment already at the output rate is copied through with no
 * resampler. Ending a segment drains the filter and trims or pads the output to the total input
 * duration, so the sound keeps its length across rate changes. Output is appended to the caller's
 * vector, and finish() is needed to get the last of it.
 */
#include "host/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

namespace zorvante {

namespace {

constexpr unsigned k_channels = 2;

}  // namespace

StereoResampler::StereoResampler(int output_rate_hz) : output_rate_hz_(output_rate_hz) {
  if (output_rate_hz <= 0)
    throw ResamplerError("output rate " + std::to_string(output_rate_hz) + " Hz is not positive");
  segment_rate_hz_ = output_rate_hz;
}

StereoResampler::~StereoResampler() {
  // Only frees the resampler; sound still inside the filter comes out through finish().
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

// Expects soxr_ to be null, as end_segment() leaves it; it stays null when the rates match, which
// push() takes as the sign to copy.
void StereoResampler::begin_segment(double input_rate_hz) {
  segment_rate_hz_ = input_rate_hz;
  segment_frames_ = 0;
  if (input_rate_hz == double(output_rate_hz_)) return;
  // 16-bit in and out, rounded without dither and on one thread, so the same input gives the same bytes.
  const soxr_io_spec_t io = [] {
    soxr_io_spec_t spec = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    spec.flags |= SOXR_NO_DITHER;
    return spec;
  }();
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(input_rate_hz, double(output_rate_hz_), k_channels, &error, &io, &quality, &runtime);
  if (soxr_ == nullptr || error != nullptr) {
    if (soxr_ != nullptr) soxr_delete(soxr_);
    soxr_ = nullptr;
    throw ResamplerError("cannot resample " + std::to_string(input_rate_hz) + " Hz to " +
                         std::to_string(output_rate_hz_) + " Hz: " + soxr_strerror(error));
  }
}

void StereoResampler::run(const int16_t* in, size_t frames, std::vector<int16_t>& out) {
  // Room for what this input can give plus what the filter may release of earlier input.
  const double ratio = double(output_rate_hz_) / segment_rate_hz_;
  size_t done_in = 0;
  for (;;) {
    // For 500 frames from 24000 to 48000 Hz this is 1000 + 1024 frames; while draining it is 1024
    // a round.
    const size_t room = size_t(std::ceil(double(frames - done_in) * ratio)) + 1024;
    const size_t old_size = out.size();
    out.resize(old_size + room * k_channels);
    size_t used = 0;
    size_t produced = 0;
    // A null input tells soxr that the sound has ended, so it releases what the filter still
    // holds.
    const soxr_error_t error = soxr_process(soxr_, in == nullptr ? nullptr : in + done_in * k_channels,
                                            frames - done_in, &used, out.data() + old_size, room, &produced);
    out.resize(old_size + produced * k_channels);
    frames_out_ += int64_t(produced);
    if (error != nullptr) throw ResamplerError(std::string("resampling failed: ") + error);
    done_in += used;
    // With input: until all of it is taken and the room was not filled. Draining: until nothing more comes.
    if (in == nullptr ? produced == 0 : done_in >= frames && produced < room) return;
  }
}

void StereoResampler::end_segment(std::vector<int16_t>& out) {
  if (soxr_ != nullptr) {
    run(nullptr, 0, out);
    soxr_delete(soxr_);
    soxr_ = nullptr;
  }
  closed_seconds_ += double(segment_frames_) / segment_rate_hz_;
  segment_frames_ = 0;
  // Cut or pad (repeating the last frame) to the length of the input's duration.
  const int64_t target = std::llround(closed_seconds_ * output_rate_hz_);
  if (frames_out_ > target) {
    // Only frames still in `out` can be taken back; any further surplus stays in frames_out_ and
    // counts against the next segment's target.
    const int64_t cut = std::min<int64_t>(frames_out_ - target, int64_t(out.size() / k_channels));
    out.resize(out.size() - size_t(cut) * k_channels);
    frames_out_ -= cut;
  }
  while (frames_out_ < target) {
    // Both samples are read before either is added, as the first push_back shifts the positions.
    // With nothing in `out` the padding is silence.
    const int16_t left = out.size() >= k_channels ? out[out.size() - 2] : 0;
    const int16_t right = out.size() >= k_channels ? out[out.size() - 1] : 0;
    out.push_back(left);
    out.push_back(right);
    ++frames_out_;
  }
}

void StereoResampler::push(std::span<const int16_t> stereo, double input_rate_hz, std::vector<int16_t>& out) {
  assert(stereo.size() % k_channels == 0 && "whole frames only");
  // Written as a negation so that NaN is refused too.
  if (!(input_rate_hz > 0))
    throw ResamplerError("input rate " + std::to_string(input_rate_hz) + " Hz is not positive");
  if (!started_ || input_rate_hz != segment_rate_hz_) {
    if (started_) end_segment(out);
    begin_segment(input_rate_hz);
    started_ = true;
  }
  const size_t frames = stereo.size() / k_channels;
  if (frames == 0) return;
  if (soxr_ == nullptr) {
    out.insert(out.end(), stereo.begin(), stereo.end());
    frames_out_ += int64_t(frames);
  } else {
    run(stereo.data(), frames, out);
  }
  segment_frames_ += int64_t(frames);
  frames_in_ += int64_t(frames);
}

void StereoResampler::finish(std::vector<int16_t>& out) {
  if (!started_) return;
  end_segment(out);
  // Opens a fresh segment at the same rate. Without it a later push() at that rate would find
  // soxr_ null and copy the input unconverted.
  begin_segment(segment_rate_hz_);
}

}  // namespace zorvante
