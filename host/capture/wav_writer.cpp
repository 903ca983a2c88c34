#include "host/capture/wav_writer.h"

#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zorvante {

namespace {

constexpr int64_t k_bytes_per_frame = WavWriter::k_channels * WavWriter::k_bits_per_sample / 8;
// The RIFF size field counts the file less its first 8 bytes, in 32 bits.
constexpr int64_t k_max_data_bytes = 0xFFFFFFFFll - (WavWriter::k_header_bytes - 8);

void put16(std::vector<uint8_t>& bytes, uint16_t v) {
  bytes.push_back(uint8_t(v & 0xFF));
  bytes.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& bytes, uint32_t v) {
  put16(bytes, uint16_t(v & 0xFFFF));
  put16(bytes, uint16_t(v >> 16));
}
void put_tag(std::vector<uint8_t>& bytes, const char (&tag)[5]) {
  bytes.insert(bytes.end(), tag, tag + 4);
}

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, int sample_rate_hz)
    : path_(std::move(path)), rate_hz_(sample_rate_hz) {
  if (sample_rate_hz <= 0)
    throw WavError(path_.string() + ": sample rate " + std::to_string(sample_rate_hz) +
                   " Hz is not positive");
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) {
    const int error = errno;
    throw WavError(path_.string() + ": cannot create the WAV file: " + std::strerror(error));
  }
  // Fewer, larger writes than stdio's 4 KB (a minute of 48 kHz sound is 11 MB).
  std::setvbuf(file_, nullptr, _IOFBF, 256 * 1024);
  write_header(0);
}

WavWriter::~WavWriter() {
  if (file_ == nullptr) return;
  try {
    close();
  } catch (const WavError&) {
    // Reported only through close().
  }
}

void WavWriter::fail(const std::string& what) {
  const int error = errno;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  throw WavError(path_.string() + ": " + what + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

void WavWriter::write_header(uint32_t data_bytes) {
  std::vector<uint8_t> h;
  h.reserve(k_header_bytes);
  put_tag(h, "RIFF");
  put32(h, uint32_t(k_header_bytes - 8 + data_bytes));
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  put32(h, 16);  // the PCM format chunk
  put16(h, 1);   // PCM
  put16(h, k_channels);
  put32(h, uint32_t(rate_hz_));
  put32(h, uint32_t(rate_hz_ * k_bytes_per_frame));  // bytes per second
  put16(h, uint16_t(k_bytes_per_frame));             // block align
  put16(h, k_bits_per_sample);
  put_tag(h, "data");
  put32(h, data_bytes);
  assert(h.size() == k_header_bytes);
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
    fail("cannot write the WAV header");
  }
}

void WavWriter::write(std::span<const int16_t> stereo) {
  assert(file_ != nullptr && "write after close");
  assert(stereo.size() % k_channels == 0 && "whole frames only");
  const int64_t frames = int64_t(stereo.size() / k_channels);
  if ((frames_ + frames) * k_bytes_per_frame > k_max_data_bytes) {
    errno = 0;
    fail("the audio is too long for a WAV file (4 GB at most)");
  }
  errno = 0;
  if (stereo.empty()) return;  // an empty span may have no data pointer to hand to fwrite
  if constexpr (std::endian::native == std::endian::little) {
    // The samples are the file's bytes already.
    if (std::fwrite(stereo.data(), sizeof(int16_t), stereo.size(), file_) != stereo.size())
      fail("cannot write audio");
    frames_ += frames;
    return;
  }
  // Little-endian whatever the host.
  std::array<uint8_t, 4096> buffer;
  size_t used = 0;
  errno = 0;
  for (const int16_t s : stereo) {
    const uint16_t u = uint16_t(s);
    buffer[used++] = uint8_t(u & 0xFF);
    buffer[used++] = uint8_t(u >> 8);
    if (used == buffer.size()) {
      if (std::fwrite(buffer.data(), 1, used, file_) != used) fail("cannot write audio");
      used = 0;
    }
  }
  if (used > 0 && std::fwrite(buffer.data(), 1, used, file_) != used) fail("cannot write audio");
  frames_ += frames;
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  write_header(uint32_t(frames_ * k_bytes_per_frame));
  errno = 0;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    const int error = errno;
    throw WavError(path_.string() + ": cannot finish the WAV file: " + std::strerror(error));
  }
}

}  // namespace zorvante
