#include "show/credits.h"

#include "display/display.h"
#include "display/text.h"
#include "program/program.h"
#include "show/show_state.h"

namespace zorvante {

// Every line sits about the middle of the screen: the centre of its advance width lies between pixel columns
// 148 and 168. A line of a single space draws nothing.
const std::array<CreditPage, k_credit_page_count> credit_pages{{
    {{{"ZORVANTE", 0, 104},
      {"A NATIVE PORT", 50, 56},
      {"BUILT FROM ZERO", 85, 44},
      {"BY", 120, 140},
      {"DEMO FANS", 155, 80}}},
    {{{"OUR", 15, 136}, {"LILTING", 50, 120}, {"MODS PLAY", 85, 96}, {"ON", 120, 144}, {" ", 155, 56}}},
    {{{"EVERY PICTURE", 15, 72},
      {"WAS", 50, 140},
      {"PAINTED AND SHADED", 85, 32},
      {"BY A TOOL OF OURS", 120, 40},
      {"IN PURE INTEGERS", 155, 56}}},
    {{{"CODE AND DESIGN", 60, 56},
      {"ZORVANTE DEVELOPERS", 95, 16},
      {"GUILD", 130, 120},
      {" ", 120, 24},
      {" ", 155, 24}}},
    {{{"WRITTEN BY US", 15, 68}, {" ", 50, 56}, {"AND", 85, 140}, {" ", 120, 52}, {"FOR FANS", 155, 104}}},
    {{{" ", 15, 80},
      {"THANKS TO THOSE", 50, 32},
      {"WHO SHARED", 85, 80},
      {"THE OPEN TOOLS", 120, 52},
      {" ", 155, 96}}},
    {{{"GREETINGS GO OUT TO", 15, 24},
      {"CMAKE", 50, 120},
      {"GTEST", 85, 124},
      {"SOXR", 120, 128},
      {"GCC AND LINUX", 155, 68}}},
    {{{" ", 15, 24}, {" ", 50, 120}, {"SEE YOU AGAIN", 85, 64}, {" ", 120, 128}, {" ", 155, 68}}},
}};

const std::array<uint8_t, 16> grey_ramp_targets{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};

// The second page is short, so it holds a third as long.
const std::array<uint16_t, k_credit_page_count> credit_hold_frames{180, 60, 180, 180, 180, 180, 180, 180};

namespace {

constexpr int k_fade_steps = 64;
constexpr int k_last_fade_out_steps = 256;  // the screen stays black for the last 196 of them
constexpr uint8_t k_text_first_entry = 240;

// One fade-in step of the text colours: each entry's red, read back from the DAC, rises by 1 until it is the
// entry's grey, and goes out as red, green and blue alike.
void fade_in_step(Machine& m) {
  for (uint8_t k = 0; k < grey_ramp_targets.size(); ++k) {
    const uint8_t entry = uint8_t(k_text_first_entry + k);
    m.out8(k_dac_read_index, entry);
    uint8_t red = m.in8(k_dac_data);
    m.in8(k_dac_data);  // green and blue are read with it and not needed: the entry is a grey
    m.in8(k_dac_data);
    if (red != grey_ramp_targets[k]) red = uint8_t(red + 1);
    m.out8(k_dac_write_index, entry);
    m.out8(k_dac_data, red);
    m.out8(k_dac_data, red);
    m.out8(k_dac_data, red);
  }
}

void draw_credit_page(Program& p, const CreditPage& page) {
  // Both pages of video memory go: the step displays the first page only, and the second stays clean.
  clear_page(p.machine, p.globals.draw_seg, 2 * k_page_bytes);
  for (const CreditLine& line : page)
    draw_text(p.machine, p.font, p.globals.draw_seg, line.text, uint16_t(line.row * 80 + line.column / 4));
}

}  // namespace

void run_credits(Program& p) {
  Machine& m = p.machine;
  CreditsState& s = p.show->credits;

  // draw_seg is the first page when a step begins, so the page drawn is the page displayed: the text appears
  // only through its palette entries.
  show_page(m, 0);
  clear_page(m, p.globals.draw_seg, 0x10000);
  set_black_palette(m);

  for (std::size_t n = 0; n < k_credit_page_count; ++n) {
    draw_credit_page(p, credit_pages[n]);
    s.pages_shown = uint8_t(n + 1);
    for (int step = 0; step < k_fade_steps; ++step) {
      wait_retrace_end(m);
      fade_in_step(m);
      check_esc(p);
    }
    for (int frame = 0; frame < credit_hold_frames[n]; ++frame) {
      wait_retrace_end(m);
      check_esc(p);
    }
    const int fade_out_steps = n + 1 == k_credit_page_count ? k_last_fade_out_steps : k_fade_steps;
    for (int step = 0; step < fade_out_steps; ++step) {
      wait_retrace_end(m);
      fade_step_top16(m);
      check_esc(p);
    }
  }
  normal_exit(p);
}

}  // namespace zorvante
