#pragma once
// A 16-bit PCM WAV file written as the audio streams in: a 44-byte header, then interleaved little-endian
// samples. The header's sizes follow the data: after every block of samples that reaches the file (about a
// second of sound) they are written anew, so the file is a whole WAV of what it holds at any moment, also
// when the program is killed. A write that fails (a full disk, a file-size limit) cuts the file back to the
// blocks the header counts. Failures (cannot create, cannot write, too long for the format's 32-bit sizes)
// throw WavError with one line that names the file. A symbolic link at the name is written through; a pipe
// cannot take the header's later sizes and is refused.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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
  // The most sample data the format's 32-bit sizes can count (the RIFF size counts the file less 8 bytes).
  static constexpr int64_t k_max_data_bytes = 0xFFFFFFFFll - (k_header_bytes - 8);
  // The longest sound a WAV file at `rate_hz` holds, in whole seconds, with room for a resampler's tail
  // (4,096 frames) after it.
  static constexpr int64_t longest_seconds(int rate_hz) {
    return (k_max_data_bytes / (k_channels * k_bits_per_sample / 8) - 4'096) / rate_hz;
  }
  // The samples gathered before they go to the file and the header is brought up to date.
  static constexpr std::size_t k_block_bytes = 256 * 1024;

  // Creates (or truncates) the file and writes a header for an empty stream.
  WavWriter(std::filesystem::path path, int sample_rate_hz);
  // Closes the file if close() was not called; an error there goes unreported, so call close() to hear of it.
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends interleaved stereo frames (left, right).
  void write(std::span<const int16_t> stereo);
  // Writes what is gathered and the final sizes into the header and closes the file. Further writes are bugs.
  void close();

  int sample_rate_hz() const { return rate_hz_; }
  int64_t frames_written() const { return frames_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  [[noreturn]] void fail(const std::string& what, int error);
  // Writes the gathered block, then the header's sizes for the data now in the file.
  void flush_block();
  void write_header(uint32_t data_bytes);

  std::filesystem::path path_;
  int rate_hz_;
  int fd_ = -1;
  int64_t frames_ = 0;        // handed to write()
  int64_t data_on_disk_ = 0;  // sample bytes in the file, which the header counts
  std::vector<uint8_t> block_;
};

}  // namespace zorvante
