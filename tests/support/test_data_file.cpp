/*
 * Builds a mostly zero program file in memory, writes it once to disk, and hands its path to tests
 * as the default file for a run. A run maps its data file into an emulated machine, then
 * constructs the program over it. A step run goes further, completing startup and seeking to a
 * position such as those in the table.
 */
#include "tests/support/test_data_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "program/resource_stream.h"
#include "show/show_steps.h"
#include "show/startup.h"
#include "tools/font/glyph_blob.h"
#include "tools/songs/songs.h"

namespace zorvante::testing {

std::vector<uint8_t> make_test_program_file() {
  std::vector<uint8_t> file(k_program_file_size, 0);
  // Nothing checks bounds here, so each piece must fit between its offset and the end of the file.
  const auto put = [&](uint32_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + at);
  };
  put(k_stream_start, build_song_one());
  put(k_stream_start + k_first_module_size, build_glyph_blob());
  put(1'470'848, build_song_two());
  return file;
}

const std::filesystem::path& test_program_file() {
  // Never destroyed, so the clean-up at exit can still name it.
  static const std::filesystem::path* const path = [] {
    // The process id keeps test binaries running at once out of each other's directories.
    const auto dir = std::filesystem::temp_directory_path() / ("zorvante-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto* p = new std::filesystem::path(dir / "zorvante.exe");
    const std::vector<uint8_t> bytes = make_test_program_file();
    std::ofstream out(*p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write the test program file");
    // Registered only after a successful write; a throw leaves the static unset, so the next call
    // tries again. The handler captures nothing, as atexit takes a plain function pointer, and
    // gets the path by calling the function again.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(test_program_file().parent_path(), ignored);
    });
    return p;
  }();
  return *path;
}

std::filesystem::path real_data_file() {
  return ZORVANTE_DATA_FILE;
}

TestRun::TestRun(MachineConfig config, std::filesystem::path data)
    : machine(std::make_unique<Machine>(config)) {
  machine->dos().map_file(k_program_file_name, std::move(data));
  // The program refers to the machine, so the machine is made first and, being declared first,
  // destroyed last.
  program = std::make_unique<Program>(*machine);
  program->show = make_show_state();
}

StepRun::StepRun(uint32_t stream_position)
    : TestRun(MachineConfig{.gus_base = std::nullopt}, real_data_file()) {
  // The key must be waiting before startup runs, since nothing can type during that call.
  type({k_key_return});
  startup(*program);
  // Seeking last overrides whatever position startup left.
  stream_seek(*program, stream_position);
}

// Positions are absolute file offsets: 367,685 is the byte after a glyph blob at 339,301 of 28,384
// bytes. The credits start at the file's end, with nothing left to read.
const std::array<StepStart, 12> k_step_starts{{
    {"title", run_title, k_stream_start + k_first_module_size + k_glyph_read_size},
    {"palette_sweep", run_palette_sweep, 367'685},
    {"animation", run_animation, 432'471},
    {"sine_worms", run_sine_worms, 950'759},
    {"captioned_pictures", run_captioned_pictures, 953'305},
    {"grey_sequence", run_grey_sequence, 1'082'877},
    {"polygon_logo", run_polygon_logo, 1'306'877},
    {"sky", run_sky, 1'371'663},
    {"change_music", change_music, k_second_module_start},
    {"tunnel", run_tunnel, k_third_section},
    {"texture_band", run_texture_band, 1'616'120},
    {"credits", run_credits, k_program_file_size},
}};

void TestRun::type(std::initializer_list<uint16_t> keys) {
  // Keys queue in list order; 0x1C0D is scan code 0x1C with character 0x0D.
  for (const uint16_t k : keys) machine->bios().type_key(k);
}

}  // namespace zorvante::testing
