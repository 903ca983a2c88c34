#pragma once
// Show step 5: eight sine-driven worms radiating from a small picture.

namespace zorvante {

struct Program;

struct SineWormsState {};

void run_sine_worms(Program& p);

}  // namespace zorvante
