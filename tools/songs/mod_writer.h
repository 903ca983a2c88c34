#pragma once
// A four-channel "M.K." module, held as plain data and written out in the file layout the player loads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvante::songs {

inline constexpr int k_channels = 4;
inline constexpr int k_rows = 64;
inline constexpr std::size_t k_header_size = 1084;
inline constexpr std::size_t k_pattern_size = 1024;
inline constexpr std::size_t k_max_sample_bytes = 65'534;

struct Cell {
  uint8_t sample = 0;   // 1..31, 0 = none
  uint16_t period = 0;  // 0 = no note
  uint8_t effect = 0;   // 0..15
  uint8_t parameter = 0;
};

struct Pattern {
  std::array<std::array<Cell, k_channels>, k_rows> rows{};
};

struct Sample {
  std::string name;             // up to 22 characters
  std::vector<int8_t> data;     // even length, at most 65,534 bytes
  uint8_t volume = 64;          // default volume 0..64
  std::size_t loop_start = 0;   // bytes, even
  std::size_t loop_length = 0;  // bytes, even; 0 = no loop
};

struct Module {
  std::string title;            // up to 20 characters
  std::vector<Sample> samples;  // 1..31
  std::vector<Pattern> patterns;
  std::vector<uint8_t> order;  // order list; entries past song_length may name extra patterns
  uint8_t song_length = 0;
  uint8_t restart_position = 127;
};

// The module file: header, patterns, sample data. Throws std::invalid_argument for a module the format cannot
// hold (odd or oversized sample, loop past the end, order naming a missing pattern).
std::vector<uint8_t> write_module(const Module& module);

// Total bytes of sample data in a module.
std::size_t sample_bytes(const Module& module);

}  // namespace zorvante::songs
