// One show step at a time on damaged data: byte 0 picks the step, the rest is written over the show's data
// file from where that step starts reading. The step runs from the state the step fixture builds (a silent
// startup, the stream moved to the step's resource) for at most 40 refreshes, ended the way a stop request
// ends a run.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/machine.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/show_steps.h"
#include "show/startup.h"
#include "tests/support/test_data_file.h"

using namespace zorvante;

namespace {
const std::vector<uint8_t>& data_file() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(ZORVANTE_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}
constexpr int k_refresh_limit = 40;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const testing::StepStart& start = testing::k_step_starts[data[0] % testing::k_step_starts.size()];
  std::vector<uint8_t> file = data_file();
  for (size_t i = 1; i < size && start.stream_position + i - 1 < file.size(); ++i)
    file[start.stream_position + i - 1] = data[i];

  Machine machine(MachineConfig{.gus_base = std::nullopt});
  machine.dos().map_bytes(k_program_file_name, std::move(file));
  Program program(machine);
  program.show = make_show_state();
  machine.bios().type_key(testing::k_key_return);
  int refreshes = 0;
  try {
    startup(program);
    stream_seek(program, start.stream_position);
    machine.set_on_frame([&](const VgaFrame&) {
      if (++refreshes > k_refresh_limit) throw ProgramTerminated{130};
    });
    start.step(program);
  } catch (const ProgramTerminated&) {
  }
  return 0;
}
