#pragma once
// Show step 5: eight sine-driven worms radiating from a small picture. Each worm is walked afresh from the
// centre every frame; its steps come from the byte sine table through phase words that carry from frame to
// frame, and two slowly drifting phases, a quarter period apart, turn the whole star.
#include <array>
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr int k_worm_count = 8;

struct SineWormsState {
  // Words 0..7 drive the x wobble of worms 0..7, words 8..15 their y wobble.
  std::array<uint16_t, 2 * k_worm_count> worm_phases{};
  // A copy of worm_phases taken at the start of every frame, all of it advanced after every step of every
  // worm.
  std::array<uint16_t, 2 * k_worm_count> worm_step_phases{};
  uint16_t drift_phase_x = 16'384;
  uint16_t drift_phase_y = 0;
};

void run_sine_worms(Program& p);

}  // namespace zorvante
