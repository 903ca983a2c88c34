/*
 * Two receivers for the emulated card's samples: WavCapture writes them to a file, DeviceAudio
 * queues them on an SDL device. Both pass each block through a StereoResampler into out_ at one
 * fixed rate. WavCapture keeps its first error, ignores later samples and reports it from
 * finish(). DeviceAudio also sets the run's speed, as pace() sleeps while the queue is too full.
 */
#include "host/sound.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/resampler.h"
#include "host/wav_writer.h"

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

// Drops output before first_kept_, even inside a block: with first_kept_ 1000 and 800 frames
// already out, a block of 500 loses its first 200. Offsets are doubled for the two channels.
void WavCapture::write_out() {
  const int64_t frames = int64_t(out_.size() / 2);
  const int64_t skip = std::clamp<int64_t>(first_kept_ - frames_out_, 0, frames);
  frames_out_ += frames;
  wav_->write(std::span<const int16_t>(out_).subspan(2 * std::size_t(skip)));
}

// Computed from the input's duration because the resampler's output lags behind it. With no input
// yet, input_seconds() would divide zero by zero, hence the separate case.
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
      // Dividing by 1000 first keeps the product small. Ten seconds at 48000 Hz make 480000
      // frames: 117 full blocks and one of 768.
      for (int64_t left = run_ns / 1'000 * rate_hz_ / 1'000'000; left > 0; left -= k_block_frames)
        wav_->write(std::span(silence).first(2 * std::size_t(std::min(left, k_block_frames))));
    }
    wav_->close();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::unique_ptr<DeviceAudio> DeviceAudio::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = StereoResampler::k_default_output_rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  SDL_AudioSpec have{};
  // Only the frequency may differ from the request, so the samples stay 16-bit stereo and
  // have.freq becomes the resampler's output rate.
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::unique_ptr<DeviceAudio>(new DeviceAudio(device, have.freq));
}

DeviceAudio::DeviceAudio(uint32_t device, int rate_hz)
    : device_(device), rate_hz_(rate_hz), resampler_(std::make_unique<StereoResampler>(rate_hz)) {}

DeviceAudio::~DeviceAudio() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceAudio::drain_and_close() {
  if (device_ == 0) return;
  // A device still paused would not empty its queue, so only a playing one is waited for, and for
  // a limited time.
  if (playing_)
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(queued_ns(), 2 * k_target_ns)));
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void DeviceAudio::on_samples(std::span<const int16_t> stereo, int rate_hz) {
  if (device_ == 0 || stereo.empty()) return;
  out_.clear();
  resampler_->push(stereo, rate_hz, out_);
  if (!out_.empty()) SDL_QueueAudio(device_, out_.data(), uint32_t(out_.size() * sizeof(int16_t)));
}

int64_t DeviceAudio::queued_ns() const {
  // SDL counts bytes, and a stereo 16-bit frame has 4.
  const int64_t frames = int64_t(SDL_GetQueuedAudioSize(device_) / 4);
  return frames * 1'000'000'000 / rate_hz_;
}

// Returns false only when a playing device's queue has fallen below k_starving_ns. The level is
// measured before the sleep, which lasts just long enough to bring the queue down to the target.
bool DeviceAudio::pace() {
  if (device_ == 0) return true;
  const int64_t queued = queued_ns();
  if (!playing_) {
    // Start once the queue holds the target, so the first frames do not starve it.
    if (queued < k_target_ns) return true;
    SDL_PauseAudioDevice(device_, 0);
    playing_ = true;
  }
  if (queued > k_target_ns) std::this_thread::sleep_for(std::chrono::nanoseconds(queued - k_target_ns));
  return queued >= k_starving_ns;
}

}  // namespace zorvante
