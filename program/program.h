#pragma once
// One run of the show over one machine: the globals block, the player, the font and the state of every show
// step live here, so a test can make as many programs as it likes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/glyph_font.h"
#include "platform/machine.h"
#include "player/player.h"

namespace zorvante {

// The name the program opens its own file by, from the current directory.
inline constexpr const char* k_program_file_name = "zorvante.exe";
inline constexpr uint32_t k_stream_start = 62'951;
inline constexpr uint32_t k_first_module_size = 276'350;
inline constexpr uint32_t k_glyph_read_size = 0x6F50;  // the blob and the first 112 bytes of what follows
inline constexpr uint32_t k_second_module_start = 1'470'848;
inline constexpr uint32_t k_second_module_size = 13'926;
inline constexpr uint32_t k_third_section = 1'484'774;  // the first byte after the second module
inline constexpr uint32_t k_program_file_size = 1'682'442;
inline constexpr uint16_t k_big_block_paragraphs = 0x6400;
inline constexpr uint16_t k_glyph_area_paragraphs = 0x6F5;

// The shared variable block, in its order.
struct Globals {
  uint8_t silent_mode = 0;
  uint16_t buffer_seg = 0;
  uint16_t glyph_seg = 0;
  uint16_t draw_seg = 0xA000;
  uint16_t psp_seg = 0;
  uint8_t saved_mode = 0;
  uint16_t stream_handle = 0;
};

// Where the program's own strings lie in its data segment, so DOS prints and opens them from memory.
struct ProgramData {
  uint16_t segment = 0;
  uint16_t file_name = 0;
  uint16_t setup_text = 0;
  uint16_t exit_message = 0;
  uint16_t no_card_message = 0;
  uint16_t load_failure_message = 0;
  uint16_t memory_message = 0;
  uint16_t transfer_area = 0;
};
inline constexpr uint16_t k_transfer_area_bytes = 0x2000;

enum class ExitStatus : uint8_t { ok = 0, failure = 1 };

// The show steps' own state: its type belongs to the steps, above this floor, so the program holds it through
// the deleter that make_show_state gives it.
struct ShowState;
struct ShowStateDeleter {
  void (*destroy)(ShowState*) = nullptr;
  void operator()(ShowState* state) const { destroy(state); }
};
using ShowStatePtr = std::unique_ptr<ShowState, ShowStateDeleter>;

struct Program {
  // Writes the program's data (file name, texts) into its data segment in the machine's memory.
  explicit Program(Machine& machine);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Machine& machine;
  Globals globals;
  ProgramData data;
  Player player;
  uint16_t gus_probe_port = 0x200;
  GlyphFont font;
  // Made by the show sequence when it starts (make_show_state).
  ShowStatePtr show;
  // Called as each step of the show sequence begins, with its number (1, startup, to 13, the credits): where
  // a front end learns which step is on screen. It must not touch the machine.
  std::function<void(int step)> on_step_begin;
};

// The steps of the show sequence are numbered 1 (startup) to 13 (the credits); step 10 changes the music.
inline constexpr int k_startup_step = 1;
inline constexpr int k_change_music_step = 10;
inline constexpr int k_last_step = 13;

// The two ways out; neither returns.
[[noreturn]] void normal_exit(Program& program);
[[noreturn]] void error_exit(Program& program, uint16_t message, ExitStatus status);

// ESC: the keyboard controller's last scan code is the ESC make code.
bool esc_pressed(Machine& machine);
// The show parts' ESC check: leaves through normal_exit on ESC.
void check_esc(Program& program);

// n frames, with an ESC check in each that leaves through the normal exit.
void wait_frames(Program& program, int n);

// Ends the run on damaged data: text mode back, one line naming the file and what is wrong, status 1.
[[noreturn]] void fatal_data_error(Program& program, const std::string& line);

}  // namespace zorvante
