#pragma once
// Show step 2: four lines of the glyph font rise from below the screen, each character on its own delayed
// path, settle into a slow ripple, and fade out after about eight seconds.
#include <array>
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr int k_title_lines = 4;
inline constexpr int k_title_max_chars = 20;

// Row offset by phase while a character rises: 201 (below the screen) until the phase reaches 80, then a
// half cosine down to 0.
extern const std::array<uint8_t, 256> title_rise_table;
// Row offset by phase once a character has settled: a full cosine between 0 and 20.
extern const std::array<uint8_t, 256> title_bounce_table;

struct TitleState {
  std::array<std::array<uint8_t, k_title_max_chars>, k_title_lines> glyph_phase{};
  std::array<std::array<uint8_t, k_title_max_chars>, k_title_lines> glyph_settled{};
  int frames_drawn = 0;
};

void run_title(Program& p);

}  // namespace zorvante
