#pragma once
// Show step 13: eight pages of five lines each, drawn while the text colours (entries 240 to 255) are black,
// faded in to the grey ramp, held and faded out; after the last page a long fade-out keeps the screen black
// for a few seconds, and the step ends the program through the normal exit. It reads nothing from the stream.
#include <array>
#include <cstdint>
#include <string_view>

namespace zorvante {

struct Program;

// One line of a page: its text and where it starts, a pixel row and a pixel column (a multiple of 4).
struct CreditLine {
  std::string_view text;
  uint16_t row;
  uint16_t column;
};
using CreditPage = std::array<CreditLine, 5>;

inline constexpr std::size_t k_credit_page_count = 8;
extern const std::array<CreditPage, k_credit_page_count> credit_pages;
// The fade-in's target for entries 240 to 255: entry 240 + k becomes grey 4k.
extern const std::array<uint8_t, 16> grey_ramp_targets;
// Frames each page holds at full grey.
extern const std::array<uint16_t, k_credit_page_count> credit_hold_frames;

struct CreditsState {
  uint8_t pages_shown = 0;  // pages that have begun to fade in
};

// Never returns: it ends the program through normal_exit, at its end or on ESC.
[[noreturn]] void run_credits(Program& p);

}  // namespace zorvante
