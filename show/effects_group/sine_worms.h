#pragma once
// Show step 5: eight sine-driven worms radiating from a small picture. Each worm is walked afresh from the
// centre every frame; its steps come from the byte sine table through phase words that carry from frame to
// frame, and two slowly drifting phases, a quarter period apart, turn the whole star.
#include <array>
#include <cstdint>
#include <span>

namespace zorvante {

class Machine;
struct Program;

inline constexpr int k_worm_count = 8;
inline constexpr int k_worm_plotted_steps = 110;  // of the 120 steps of a walk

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

// A pixel a worm's walk plots, and whether a cross goes over it then.
struct WormPoint {
  uint16_t x, y;
  uint8_t colour;
  bool cross;
};
using WormPoints = std::array<WormPoint, k_worm_plotted_steps>;

// The eight worms of one frame onto `page`, from the phases in `s`, which they move on. The fast path holds
// the pixels back by plane until a cross reads the page or the frame ends; its exact rule, each pixel put
// with its plane selected as it is plotted, is tests/show/sine_worms_exact.h, and sine_worms_test.cpp runs
// both.
void draw_worms(Machine& m, SineWormsState& s, uint16_t page);
// Worm k's walk from the centre, from the phases in `s`, which it moves on: the pixels it plots, in order, in
// `points`.
std::span<const WormPoint> walk_worm(SineWormsState& s, int k, WormPoints& points);
// A cross of five pixels centred on (x, y), each made lighter, saturating.
void add_cross(Machine& m, uint16_t x, uint16_t y, uint16_t page);

// The 44x40 picture from the general buffer, each pixel halved, around the worms' start on `page`.
void draw_block_image(Machine& m, uint16_t buffer_seg, uint16_t page);
// The exact rule draw_block_image implements, and its way for a picture not in plain RAM: pixel by pixel,
// each with its plane selected; the fast one reads the picture in place and writes a row of one plane at a
// time. sine_worms_test.cpp runs both.
void draw_block_image_exact(Machine& m, uint16_t buffer_seg, uint16_t page);

}  // namespace zorvante
