#pragma once
// Small MOD modules built byte by byte in a test, and a machine with one of them mapped as a DOS file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine.h"
#include "player/player.h"

namespace zorvante::test {

struct Cell {
  uint8_t sample = 0;
  uint16_t period = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct TestSample {
  uint16_t words = 0;  // the length field as stored
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loop_start = 0;           // as stored (words in the 31-sample layout, bytes in the 15-sample one)
  uint16_t loop_length = 1;          // as stored; 1 word is "no loop"
  uint32_t data_bytes = 0xFFFFFFFF;  // bytes of data in the file; default 2 * words
};

// The byte k of sample s's data in every module built here: easy to check in DRAM.
constexpr uint8_t sample_byte(int sample, uint32_t k) {
  return uint8_t(uint32_t(sample) * 37 + k * 7 + (k >> 8));
}

struct TestModule {
  std::string signature = "M.K.";  // empty: the 15-sample layout
  int channels = 4;
  uint8_t song_length = 1;
  uint8_t restart_position = 127;
  std::vector<uint8_t> orders{0};                   // padded to 128 with 0
  std::vector<TestSample> samples;                  // 31 (or 15) records; missing ones are empty
  std::map<std::tuple<int, int, int>, Cell> cells;  // (pattern, row, channel)

  void set(int pattern, int row, int channel, Cell cell) { cells[{pattern, row, channel}] = cell; }
  int pattern_count() const;
  std::vector<uint8_t> bytes() const;
  uint32_t pattern_bytes() const { return uint32_t(pattern_count()) * 256u * uint32_t(channels); }
  uint32_t header_bytes() const { return signature.empty() ? 600u : 1084u; }
};

// A machine with the program's memory shrunk as startup does, and a file opened through DOS.
struct PlayerBench {
  explicit PlayerBench(MachineConfig config = {});
  ~PlayerBench();
  // Writes `bytes` to a host file behind `prefix` junk bytes, opens it and moves to the module's first byte.
  uint16_t open(const std::vector<uint8_t>& bytes, uint32_t prefix = 0);
  LoadResult load(const TestModule& module, uint32_t prefix = 0);
  uint32_t position() { return *machine.dos().position(handle); }

  Machine machine;
  Player player;
  uint16_t handle = 0;
  std::filesystem::path path;
};

// The PIT's interrupt k (1-based) after a divisor of 1193 was loaded at `t0`.
int64_t timer_interrupt_ns(int64_t t0, int64_t k);

}  // namespace zorvante::test
