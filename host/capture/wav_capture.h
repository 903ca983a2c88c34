#pragma once
// The sound of a headless run, from the GF1's output (interleaved stereo 16-bit at the chip's rate), recorded
// into a WAV file at the rate asked for.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvante {

class StereoResampler;
class WavWriter;

class WavCapture {
 public:
  // Opens `path` for sound at `rate_hz`; nullopt keeps the chip's rate `chip_rate_hz`.
  WavCapture(std::filesystem::path path, std::optional<int> rate_hz, int chip_rate_hz);
  ~WavCapture();
  WavCapture(const WavCapture&) = delete;
  WavCapture& operator=(const WavCapture&) = delete;

  // Why the file could not be opened, if it could not.
  const std::optional<std::string>& open_error() const { return error_; }
  void on_samples(std::span<const int16_t> stereo, int rate_hz);
  // The file begins here: what the resampler puts out for the sound fed so far is left out. A run that starts
  // at a later step feeds the sound from frame 0 and calls this at its first shown frame, so its file holds
  // exactly the samples that the run from the start has there.
  void begin_file_here();
  // Closes the file. A run without a sound card has fed nothing: it gets `run_ns` of silence, so the file
  // still lasts as long as the frames do.
  std::optional<std::string> finish(int64_t run_ns);

 private:
  std::filesystem::path path_;
  int rate_hz_;
  std::unique_ptr<WavWriter> wav_;
  std::unique_ptr<StereoResampler> resampler_;
  std::vector<int16_t> out_;
  int64_t frames_out_ = 0;  // what the resampler put out so far, kept or not
  // The first of them the file holds: none until the file begins.
  int64_t first_kept_ = std::numeric_limits<int64_t>::max();
  bool fed_ = false;
  std::optional<std::string> error_;

  void write_out();
};

}  // namespace zorvante
