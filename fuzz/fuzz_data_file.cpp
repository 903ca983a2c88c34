// The data-file check and what the program reads from a file that passes it. The input patches the show's
// data file (the one the build wrote): bytes 0..2 give an offset, bit 0 of byte 3 cuts the file there, and
// the rest is written from that offset on. A file the check passes must start: sound-mode startup loads the
// first module and the font, then the music change loads the second module, all from the patched bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "platform/machine.h"
#include "program/program.h"
#include "program/program_file.h"
#include "show/show_sequence.h"
#include "show/startup.h"

using namespace zorvante;

namespace {
const std::vector<uint8_t>& data_file() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(ZORVANTE_DATA_FILE, std::ios::binary);
    std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (b.size() != k_program_file_size) __builtin_trap();
    return b;
  }();
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::vector<uint8_t> file = data_file();
  const size_t offset = (size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16) % file.size();
  if (data[3] & 1) file.resize(offset);
  for (size_t i = 4; i < size && offset + i - 4 < file.size(); ++i) file[offset + i - 4] = data[i];
  if (check_program_data("fuzz", file)) return 0;

  Machine machine(MachineConfig{.gus_base = 0x220});
  machine.dos().map_bytes(k_program_file_name, std::move(file));
  Program program(machine);
  machine.bios().type_key(0x0332);  // '2': the card at 220, no probe
  try {
    startup(program);
    change_music(program);
  } catch (const ProgramTerminated& end) {
    // A file that passed the check starts the show.
    __builtin_trap();
  }
  return 0;
}
