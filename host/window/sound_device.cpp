#include "host/window/sound_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "host/system/sdl_library.h"

namespace zorvante {

namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Standard error sent to /dev/null for the lifetime of the object: the sound libraries under SDL print their
// own lines there when they find no device, and the program says it in one line of its own.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) {
      if (saved_ >= 0) close(saved_);
      saved_ = -1;
    }
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<DeviceAudio> DeviceAudio::open(std::string& error) {
  if (!load_sdl(error)) return nullptr;
  QuietStderr quiet;
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = sdl().SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = k_rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &DeviceAudio::callback;
  // The object's address is only known once it exists: the callback finds it through userdata, set below
  // before the device is unpaused.
  auto audio = std::unique_ptr<DeviceAudio>(new DeviceAudio(0, 0, 0));
  want.userdata = audio.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) {
    error = sdl().SDL_GetError();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  audio->device_ = device;
  audio->rate_hz_ = have.freq;
  audio->chunk_frames_ = have.samples;
  audio->fade_frames_ = std::max(1, int(int64_t(have.freq) * k_fade_ns / 1'000'000'000));
  sdl().SDL_PauseAudioDevice(device, 0);
  return audio;
}

DeviceAudio::DeviceAudio(uint32_t device, int rate_hz, int chunk_frames)
    : device_(device), rate_hz_(rate_hz), chunk_frames_(chunk_frames) {}

DeviceAudio::~DeviceAudio() {
  if (device_ == 0) return;
  sdl().SDL_CloseAudioDevice(device_);
  sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceAudio::callback(void* self, uint8_t* stream, int bytes) {
  static_cast<DeviceAudio*>(self)->fill(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

void DeviceAudio::fill(int16_t* out, int frames) {
  callback_time_ns_ = steady_ns();
  callback_consumed_ = consumed_frames_;
  if (!started_ && buffered_frames() * 1'000'000'000 >= k_target_ns * rate_hz_) started_ = true;
  for (int i = 0; i < frames; ++i) {
    if (cutting_) {
      // A restart: the sound before it fades out, and what is left of it is dropped.
      if (gain_ > 0 && read_ < cut_at_) {
        --gain_;
        for (int side = 0; side < 2; ++side)
          out[2 * i + side] = int16_t(int32_t(buffer_[read_ + std::size_t(side)]) * gain_ / fade_frames_);
        read_ += 2;
        continue;
      }
      read_ = cut_at_;
      cutting_ = false;
      gain_ = 0;
    }
    const bool fading_in = !paused_;
    if (!started_ || (paused_ && gain_ == 0) || buffered_frames() == 0) {
      // Starved: begin again, faded in, once the buffer holds the target again.
      if (started_ && !paused_ && buffered_frames() == 0) {
        started_ = false;
        gain_ = 0;
      }
      out[2 * i] = out[2 * i + 1] = 0;
      continue;
    }
    gain_ = std::clamp(gain_ + (fading_in ? 1 : -1), 0, fade_frames_);
    for (int side = 0; side < 2; ++side)
      out[2 * i + side] = int16_t(int32_t(buffer_[read_ + std::size_t(side)]) * gain_ / fade_frames_);
    read_ += 2;
    ++consumed_frames_;
  }
  callback_consumed_end_ = consumed_frames_;
  // Keep the buffer from growing: move what is left to the front now and then.
  if (read_ > 1 << 16) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(read_));
    if (cutting_) cut_at_ -= read_;
    read_ = 0;
  }
}

void DeviceAudio::drain_and_close() {
  if (device_ == 0) return;
  set_paused(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(2 * k_target_ns);
  while (queued_ns() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sdl().SDL_CloseAudioDevice(device_);
  sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void DeviceAudio::on_frames(std::span<const int16_t> stereo) {
  if (device_ == 0 || stereo.empty()) return;
  sdl().SDL_LockAudioDevice(device_);
  buffer_.insert(buffer_.end(), stereo.begin(), stereo.end());
  sdl().SDL_UnlockAudioDevice(device_);
}

int64_t DeviceAudio::queued_ns() const {
  if (device_ == 0) return 0;
  sdl().SDL_LockAudioDevice(device_);
  const int64_t frames = buffered_frames();
  sdl().SDL_UnlockAudioDevice(device_);
  return frames * 1'000'000'000 / rate_hz_;
}

bool DeviceAudio::waiting() const {
  if (device_ == 0) return false;
  sdl().SDL_LockAudioDevice(device_);
  const bool waiting = !started_;
  sdl().SDL_UnlockAudioDevice(device_);
  return waiting;
}

int64_t DeviceAudio::heard_ns() const {
  if (device_ == 0) return 0;
  sdl().SDL_LockAudioDevice(device_);
  const int64_t since = std::max<int64_t>(0, steady_ns() - callback_time_ns_);
  const int64_t frames = std::min(callback_consumed_ + since * rate_hz_ / 1'000'000'000,
                                  std::max(callback_consumed_end_, callback_consumed_));
  sdl().SDL_UnlockAudioDevice(device_);
  return frames * 1'000'000'000 / rate_hz_;
}

void DeviceAudio::set_paused(bool paused) {
  if (device_ == 0) return;
  sdl().SDL_LockAudioDevice(device_);
  paused_ = paused;
  sdl().SDL_UnlockAudioDevice(device_);
}

void DeviceAudio::restart() {
  if (device_ == 0) return;
  sdl().SDL_LockAudioDevice(device_);
  if (!cutting_) {
    if (gain_ > 0 && read_ < buffer_.size()) {
      cutting_ = true;
      cut_at_ = buffer_.size();
    } else {
      // Nothing sounds (paused, starved, not begun): the old sound goes at once.
      buffer_.clear();
      read_ = 0;
      gain_ = 0;
    }
  } else {
    // A restart while the last one fades: what came in between is dropped too.
    cut_at_ = buffer_.size();
  }
  consumed_frames_ = callback_consumed_ = callback_consumed_end_ = 0;
  callback_time_ns_ = steady_ns();
  started_ = false;
  sdl().SDL_UnlockAudioDevice(device_);
}

void DeviceAudio::discard_until_ns(int64_t ns) {
  if (device_ == 0) return;
  const int64_t until = ns * rate_hz_ / 1'000'000'000;
  sdl().SDL_LockAudioDevice(device_);
  if (cutting_) {
    // Dropping sound: what still fades out of the last restart goes at once too.
    read_ = cut_at_;
    cutting_ = false;
    gain_ = 0;
  }
  const int64_t drop = std::clamp<int64_t>(until - consumed_frames_, 0, buffered_frames());
  read_ += std::size_t(2 * drop);
  consumed_frames_ += drop;
  callback_consumed_ = callback_consumed_end_ = consumed_frames_;
  callback_time_ns_ = steady_ns();
  sdl().SDL_UnlockAudioDevice(device_);
}

}  // namespace zorvante
