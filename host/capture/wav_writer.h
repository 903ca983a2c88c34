#pragma once
// A 16-bit PCM WAV file written as the audio streams in: a 44-byte header whose sizes are fixed up when the
// file is closed, then interleaved little-endian samples. Failures (cannot create, cannot write, too long for
// the format's 32-bit sizes) throw WavError with one line that names the file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace zorvante {

class WavError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WavWriter {
 public:
  static constexpr int k_channels = 2;
  static constexpr int k_bits_per_sample = 16;
  static constexpr uint32_t k_header_bytes = 44;

  // Creates (or truncates) the file and writes a header for an empty stream.
  WavWriter(std::filesystem::path path, int sample_rate_hz);
  // Closes the file if close() was not called; an error there goes unreported, so call close() to hear of it.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends interleaved stereo frames (left, right).
  void write(std::span<const int16_t> stereo);
  // Writes the final sizes into the header and closes the file. Further writes are bugs.
  void close();

  int sample_rate_hz() const { return rate_hz_; }
  int64_t frames_written() const { return frames_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  [[noreturn]] void fail(const std::string& what);
  void write_header(uint32_t data_bytes);

  std::filesystem::path path_;
  int rate_hz_;
  std::FILE* file_ = nullptr;
  int64_t frames_ = 0;
};

}  // namespace zorvante
