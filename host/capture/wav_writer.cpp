#include "host/capture/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zorvante {

namespace {

constexpr int64_t k_bytes_per_frame = WavWriter::k_channels * WavWriter::k_bits_per_sample / 8;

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

// All of `bytes` at `offset`; false with errno on failure. A write cut short (the disk just filled) gives
// its reason at the next one.
bool write_all(int fd, std::span<const uint8_t> bytes, int64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes = bytes.subspan(std::size_t(n));
    offset += n;
  }
  return true;
}

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, int sample_rate_hz)
    : path_(std::move(path)), rate_hz_(sample_rate_hz) {
  if (sample_rate_hz <= 0)
    throw WavError(path_.string() + ": sample rate " + std::to_string(sample_rate_hz) +
                   " Hz is not positive");
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    throw WavError(path_.string() + ": cannot create the WAV file: " + std::strerror(error));
  }
  // The header's sizes are written over as the data grows: a pipe cannot take them.
  if (::lseek(fd_, 0, SEEK_CUR) != 0) fail("cannot write the WAV header", ESPIPE);
  block_.reserve(k_block_bytes);
  write_header(0);
}

WavWriter::~WavWriter() {
  if (fd_ < 0) return;
  try {
    close();
  } catch (const WavError&) {
    // Reported only through close().
  }
}

void WavWriter::fail(const std::string& what, int error) {
  if (fd_ >= 0) {
    // Whatever of the failed write reached the file goes: the file is the header and the data it counts.
    if (::ftruncate(fd_, off_t(k_header_bytes + data_on_disk_)) != 0) {
      // The header still counts the whole blocks; what follows them is no sample a player reads.
    }
    ::close(fd_);
  }
  fd_ = -1;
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
  if (!write_all(fd_, h, 0)) fail("cannot write the WAV header", errno);
}

void WavWriter::flush_block() {
  if (block_.empty()) return;
  if (!write_all(fd_, block_, int64_t(k_header_bytes) + data_on_disk_)) fail("cannot write audio", errno);
  data_on_disk_ += int64_t(block_.size());
  block_.clear();
  write_header(uint32_t(data_on_disk_));
}

void WavWriter::write(std::span<const int16_t> stereo) {
  assert(fd_ >= 0 && "write after close");
  assert(stereo.size() % k_channels == 0 && "whole frames only");
  const int64_t frames = int64_t(stereo.size() / k_channels);
  if ((frames_ + frames) * k_bytes_per_frame > k_max_data_bytes) {
    flush_block();
    fail("the audio is too long for a WAV file (4 GB at most)", 0);
  }
  frames_ += frames;
  while (!stereo.empty()) {
    const std::size_t room = (k_block_bytes - block_.size()) / sizeof(int16_t);
    const std::span<const int16_t> part = stereo.first(std::min(room, stereo.size()));
    const std::size_t at = block_.size();
    block_.resize(at + part.size() * sizeof(int16_t));
    if constexpr (std::endian::native == std::endian::little) {
      // The samples are the file's bytes already.
      std::memcpy(block_.data() + at, part.data(), part.size() * sizeof(int16_t));
    } else {
      // Little-endian whatever the host.
      for (std::size_t i = 0; i < part.size(); ++i) {
        const uint16_t u = uint16_t(part[i]);
        block_[at + 2 * i] = uint8_t(u & 0xFF);
        block_[at + 2 * i + 1] = uint8_t(u >> 8);
      }
    }
    stereo = stereo.subspan(part.size());
    if (block_.size() == k_block_bytes) flush_block();
  }
}

void WavWriter::close() {
  if (fd_ < 0) return;
  flush_block();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    const int error = errno;
    throw WavError(path_.string() + ": cannot finish the WAV file: " + std::strerror(error));
  }
}

}  // namespace zorvante
