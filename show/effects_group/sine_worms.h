#pragma once
// Show step 5: eight sine-driven worms radiating from a small picture. Each worm is walked afresh from the
// centre every frame; its steps come from the byte sine table through phase words that carry from frame to
// frame, and two slowly drifting phases, a quarter period apart, turn the whole star.
#include <array>
#include <cstdint>

namespace zorvante {

class Machine;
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

// The eight worms of one frame onto `page`, from the phases in `s`, which they move on.
void draw_worms(Machine& m, SineWormsState& s, uint16_t page);
// The exact rule draw_worms implements: each pixel put with its plane selected as it is plotted; the fast
// one holds them back by plane until a cross reads the page or the frame ends.
void draw_worms_exact(Machine& m, SineWormsState& s, uint16_t page);

// The 44x40 picture from the general buffer, each pixel halved, around the worms' start on `page`.
void draw_block_image(Machine& m, uint16_t buffer_seg, uint16_t page);
// The exact rule draw_block_image implements: pixel by pixel, each with its plane selected; the fast one
// reads the picture in place and writes a row of one plane at a time.
void draw_block_image_exact(Machine& m, uint16_t buffer_seg, uint16_t page);

}  // namespace zorvante
