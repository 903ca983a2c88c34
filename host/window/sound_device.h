#pragma once
// The sound of a window's run, resampled by the session to the device's rate (interleaved stereo 16-bit),
// played on the host's sound device, whose clock then paces the emulation so picture and sound stay together.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zorvante {

// The sound device. Samples wait in a buffer that the device's callback plays from; the count it has played
// is the audio clock the window paces the picture by. Pausing fades out over a few milliseconds and then
// holds the buffer as it is; resuming fades back in, so neither clicks. A seek's new sound comes in the
// same way: what plays fades out, the rest of it is dropped, and the new sound fades in.
class DeviceAudio {
 public:
  // How much sound is kept queued ahead: enough to ride out a slow frame, little enough not to be heard late.
  static constexpr int64_t k_target_ns = 60'000'000;
  static constexpr int64_t k_fade_ns = 5'000'000;
  // The rate the device is opened at, and the session resamples to (the host's mixer converts, if it must).
  static constexpr int k_rate_hz = 48'000;

  // Opens the default output device at k_rate_hz; nullptr (and `error`, SDL's reason) when there is none or
  // it fails. The sound libraries' own diagnostics are kept off the terminal.
  static std::unique_ptr<DeviceAudio> open(std::string& error);
  ~DeviceAudio();
  DeviceAudio(const DeviceAudio&) = delete;
  DeviceAudio& operator=(const DeviceAudio&) = delete;

  // Stereo frames at k_rate_hz; frame k of a showing lies k / rate after its first frame.
  void on_frames(std::span<const int16_t> stereo);
  // Sound buffered but not yet played.
  int64_t queued_ns() const;
  // Whether the device waits for the buffer to hold k_target_ns before it plays: at the start, after a
  // restart, after it starved.
  bool waiting() const;
  // The moment of the run (after frame 0) being heard now: what the device has played, interpolated between
  // its callbacks. It stands still while paused or starved.
  int64_t heard_ns() const;
  void set_paused(bool paused);
  // Drops buffered sound before `ns` after frame 0, so the sound resumes where the picture is.
  void discard_until_ns(int64_t ns);
  // A new showing begins (a seek): what plays fades out and the rest of it is dropped, without waiting for
  // the device; the clock starts again from 0 with the sound that comes from now on, which fills up to the
  // target before it plays and fades in.
  void restart();
  // Lets what is queued play out, then closes the device.
  void drain_and_close();
  int rate_hz() const { return rate_hz_; }

 private:
  DeviceAudio(uint32_t device, int rate_hz, int chunk_frames);
  static void callback(void* self, uint8_t* stream, int bytes);
  void fill(int16_t* out, int frames);
  // What is buffered of the new sound, past a cut that is still fading out.
  int64_t buffered_frames() const { return int64_t(buffer_.size() - (cutting_ ? cut_at_ : read_)) / 2; }

  uint32_t device_ = 0;
  int rate_hz_;
  int chunk_frames_;
  // Shared with the callback, under the device's lock.
  std::vector<int16_t> buffer_;
  std::size_t read_ = 0;
  int64_t consumed_frames_ = 0;  // frames taken from the buffer (played or discarded) since frame 0
  bool started_ = false;         // the buffer held the target once: play from then on
  bool paused_ = false;
  bool cutting_ = false;  // a restart: the sound before cut_at_ fades out, then it is dropped
  std::size_t cut_at_ = 0;
  int gain_ = 0;  // 0 .. fade_frames_
  int fade_frames_ = 1;
  int64_t callback_consumed_ = 0;  // consumed_frames_ when the last callback began and ended
  int64_t callback_consumed_end_ = 0;
  int64_t callback_time_ns_ = 0;  // steady clock
};

}  // namespace zorvante
