#pragma once
// Program files for the picture steps' tests: the usual test file with 320x200 colour-mapped TGAs of our own
// making where the stream has pictures, so a test knows every byte a step reads and can tell which read went
// where.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_data_file.h"

namespace zorvante::testing {

inline constexpr uint32_t k_tga_bytes = 64'786;
inline constexpr uint32_t k_tga_header_bytes = 18;
inline constexpr uint32_t k_tga_pixels_bytes = 64'000;

// One picture as the stream holds it.
struct SyntheticPicture {
  std::array<uint8_t, 768> colour_map{};  // entries of blue, green, red, 8 bits each
  std::vector<uint8_t> pixels = std::vector<uint8_t>(k_tga_pixels_bytes);

  // The TGA record: an 18-byte header of the stream's fixed form, the colour map, the pixels.
  std::vector<uint8_t> bytes() const {
    static constexpr std::array<uint8_t, k_tga_header_bytes> k_header = {
        0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0, 8, 0x20};
    std::vector<uint8_t> out(k_tga_bytes);
    auto at = std::copy(k_header.begin(), k_header.end(), out.begin());
    at = std::copy(colour_map.begin(), colour_map.end(), at);
    std::copy(pixels.begin(), pixels.end(), at);
    return out;
  }
};

// A small generator so each picture's bytes differ from every other's.
inline uint8_t scrambled(uint32_t seed, uint32_t i) {
  uint32_t x = seed * 0x9E3779B9u ^ (i + 1) * 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return uint8_t(x);
}

// The test program file with `pictures` placed one after the other from `first_offset`, written under `name`
// into a directory of this process and removed again when the object goes.
class ProgramFileWithPictures {
 public:
  ProgramFileWithPictures(const std::string& name, uint32_t first_offset,
                          const std::vector<SyntheticPicture>& pictures) {
    std::vector<uint8_t> file = make_test_program_file();
    uint32_t at = first_offset;
    for (const SyntheticPicture& picture : pictures) {
      const std::vector<uint8_t> bytes = picture.bytes();
      if (at + bytes.size() > file.size()) throw std::runtime_error("pictures run past the program file");
      std::copy(bytes.begin(), bytes.end(), file.begin() + at);
      at += uint32_t(bytes.size());
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("zorvante-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    path_ = dir / name;
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) throw std::runtime_error("cannot write " + path_.string());
  }
  ProgramFileWithPictures(const ProgramFileWithPictures&) = delete;
  ProgramFileWithPictures& operator=(const ProgramFileWithPictures&) = delete;
  ~ProgramFileWithPictures() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(path_.parent_path(), ignored);  // only once it is empty
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zorvante::testing
