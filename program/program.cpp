/*
 * Places the program's texts in its data segment and provides the ways out of a run. The
 * constructor fills the segment and records each text's offset, which error_exit later hands to
 * DOS for printing. The ESC check polls the keyboard port and leaves through normal_exit, which
 * ends in error_exit; fatal_data_error ends the run on its own path.
 */
#include "program/program.h"

#include <cstring>
#include <string>

#include "display/display.h"

namespace zorvante {

namespace {

// DOS prints up to the dollar sign, so each printed text needs one at its end and none earlier.
constexpr const char* k_setup_text =
    "      -\xFE ZORVANTE \xFE-\r\n"
    "Sound Setup.\r\n"
    "This Demonstration Supports Only GUS!\r\n"
    "    Press:\r\n"
    "        \xFE <SPACE>  -Autodetect Port.\r\n"
    "        \xFE <0..7>   -Set Port number 2x0.\r\n"
    "        \xFE <RETURN> -Enter Silent Mode.\r\n$";
constexpr const char* k_exit_message =
    "Thank You For Enjoying (?) Zorvante...\r\n"
    "A Native Port For Today's PCs, 2026, By The Zorvante Developers.\r\n$";
constexpr const char* k_no_card_message = "Couldn't Detect Gravis Ultrasound!\r\nTry The Silent Mode!\r\n$";
constexpr const char* k_load_failure_message = "Soundcard Detection Failure!..$";
constexpr const char* k_memory_message =
    "Sorry! This Demonstartion Requires 500k Of Free Memory.\r\nTry A Clean Boot....$";

// The data segment lies 32 KB into the program's 64 KB image, above its code.
constexpr uint16_t k_data_paragraph_offset = 0x10 + 0x800;

// Advances the caller's cursor past what it wrote, so successive calls pack the strings without
// gaps: the 12-character file name and its zero fill offsets 0 to 12, and the setup text starts at
// 13.
uint16_t put_string(Machine& m, uint16_t segment, uint16_t& at, const char* text, bool zero_terminated) {
  const uint16_t start = at;
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < n; ++i) m.memory().write8(segment, at++, uint8_t(text[i]));
  if (zero_terminated) m.memory().write8(segment, at++, 0);
  return start;
}

}  // namespace

Program::Program(Machine& m) : machine(m) {
  data.segment = uint16_t(m.dos().psp_seg() + k_data_paragraph_offset);
  uint16_t at = 0;
  data.file_name = put_string(m, data.segment, at, k_program_file_name, true);
  data.setup_text = put_string(m, data.segment, at, k_setup_text, false);
  data.exit_message = put_string(m, data.segment, at, k_exit_message, false);
  data.no_card_message = put_string(m, data.segment, at, k_no_card_message, false);
  data.load_failure_message = put_string(m, data.segment, at, k_load_failure_message, false);
  data.memory_message = put_string(m, data.segment, at, k_memory_message, false);
  // Rounded up to a multiple of 16, so reads through the area cannot overwrite the strings: 0x2A1
  // would become 0x2B0.
  data.transfer_area = uint16_t((at + 15) & ~15);
}

Program::~Program() = default;

bool esc_pressed(Machine& machine) {
  return machine.in8(Keyboard::k_data_port) == Keyboard::k_esc_make;
}

void check_esc(Program& p) {
  if (esc_pressed(p.machine)) normal_exit(p);
}

void normal_exit(Program& p) {
  if (p.globals.silent_mode != 1) {
    stop_playback(p.player, p.machine);
    free_module(p.player, p.machine);
  }
  error_exit(p, p.data.exit_message, ExitStatus::ok);
}

void error_exit(Program& p, uint16_t message, ExitStatus status) {
  Machine& m = p.machine;
  // The mode is set before printing because setting it clears the screen.
  m.bios().set_video_mode(p.globals.saved_mode);
  m.dos().print_string({p.data.segment, message});
  m.out8(Pic::k_mask_port, uint8_t(m.in8(Pic::k_mask_port) & 0xFD));  // the keyboard interrupt back on
  m.dos().release(p.globals.psp_seg);
  // Deliberate: a failure ends with status 1, so the shell sees it; the normal end and ESC end with 0.
  m.dos().terminate(uint8_t(status));
}

void fatal_data_error(Program& p, const std::string& line) {
  Machine& m = p.machine;
  m.bios().set_video_mode(p.globals.saved_mode);
  // The line is a host string with no place in the data segment, so it goes to the console byte by
  // byte.
  for (const char c : line + "\r\n") m.console().put(uint8_t(c));
  m.out8(Pic::k_mask_port, uint8_t(m.in8(Pic::k_mask_port) & 0xFD));
  m.dos().terminate(uint8_t(ExitStatus::failure));
}

void wait_frames(Program& p, int n) {
  for (int i = 0; i < n; ++i) {
    p.machine.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
    check_esc(p);
    // Waiting for the retrace to end keeps the next pass from counting the same one twice.
    p.machine.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
  }
}

}  // namespace zorvante
