/*
 * Turns buffers of stereo sound into a WAV file at one fixed rate. on_samples() sends each buffer
 * through the resampler into out_, and write_out() passes on only the frames from first_kept_
 * onwards, a mark that begin_file_here() sets. An exception before finish() stays in error_, stops
 * later work and becomes finish()'s answer.
 */
#include "host/capture/wav_capture.h"

#include <algorithm>
#include <cmath>

#include "host/capture/wav_writer.h"
#include "session/stereo_resampler.h"

namespace zorvante {

WavCapture::WavCapture(std::filesystem::path path, std::optional<int> rate_hz, int chip_rate_hz)
    : path_(std::move(path)), rate_hz_(rate_hz.value_or(chip_rate_hz)) {
  try {
    wav_ = std::make_unique<WavWriter>(path_, rate_hz_);
    // Frames at the file's rate pass straight through; a change of the chip's rate is resampled.
    resampler_ = std::make_unique<StereoResampler>(rate_hz_);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

WavCapture::~WavCapture() = default;

void WavCapture::on_samples(std::span<const int16_t> stereo, int rate_hz) {
  if (error_ || stereo.empty()) return;
  fed_ = true;
  try {
    out_.clear();
    resampler_->push(stereo, rate_hz, out_);
    write_out();
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

void WavCapture::write_out() {
  const int64_t frames = int64_t(out_.size() / 2);
  // With first_kept_ 1000, frames_out_ 900 and 300 new frames, 100 are skipped and 200 written.
  // Before the file begins the mark is the maximum, so the clamp drops whole buffers.
  const int64_t skip = std::clamp<int64_t>(first_kept_ - frames_out_, 0, frames);
  frames_out_ += frames;
  wav_->write(std::span<const int16_t>(out_).subspan(2 * std::size_t(skip)));
}

void WavCapture::begin_file_here() {
  if (error_) return;
  // The output frame that lies where the input so far ends, as the resampler counts them.
  first_kept_ = resampler_->frames_in() == 0
                    ? 0
                    : std::llround(resampler_->input_seconds() * resampler_->output_rate_hz());
}

std::optional<std::string> WavCapture::finish(int64_t run_ns) {
  if (error_) return error_;
  try {
    out_.clear();
    resampler_->finish(out_);
    write_out();
    if (!fed_) {
      constexpr int64_t k_block_frames = 4096;
      const std::vector<int16_t> silence(2 * k_block_frames, 0);
      // Dividing before multiplying keeps the product far from overflow: 2.5 s at 44,100 Hz gives
      // 110,250 frames, 26 full blocks and one of 3,754.
      for (int64_t left = run_ns / 1'000 * rate_hz_ / 1'000'000; left > 0; left -= k_block_frames)
        wav_->write(std::span(silence).first(2 * std::size_t(std::min(left, k_block_frames))));
    }
    wav_->close();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace zorvante
