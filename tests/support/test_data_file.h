#pragma once
// A program file for tests: the right size, the font and both songs where the stream has them, zeros
// elsewhere, written once per test binary into a temporary directory.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/machine.h"
#include "program/program.h"

namespace zorvante::testing {

std::vector<uint8_t> make_test_program_file();
const std::filesystem::path& test_program_file();
// The data file the build wrote (the builder's pictures, textures, tables, font and songs).
std::filesystem::path real_data_file();

// A machine with the test file mapped as the program's own file, and a program over it.
struct TestRun {
  explicit TestRun(MachineConfig config = {}, std::filesystem::path data = test_program_file());
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Program> program;
  // Keys typed at the prompt, as BIOS key words (scan code << 8 | character).
  void type(std::initializer_list<uint16_t> keys);
};

// A silent program over the real data file after startup, with the stream moved to `stream_position`: the
// state in which the show step that reads from there begins.
struct StepRun : TestRun {
  explicit StepRun(uint32_t stream_position);
};

// Where each show step after startup begins: the step and the stream position it reads from, so a test (or a
// fuzz target) can run one step from a StepRun without the steps before it.
struct StepStart {
  const char* name;
  void (*step)(Program&);
  uint32_t stream_position;
};
extern const std::array<StepStart, 12> k_step_starts;

// Runs `step` and returns the status the program ended with, or nullopt when the step returned.
template <typename Step>
std::optional<int> exit_status_of(Step&& step) {
  try {
    step();
  } catch (const ProgramTerminated& end) {
    return end.return_code;
  }
  return std::nullopt;
}

inline constexpr uint16_t k_key_return = 0x1C0D;
inline constexpr uint16_t k_key_space = 0x3920;
inline constexpr uint16_t k_key_esc = 0x011B;

}  // namespace zorvante::testing
