#pragma once
// Show step 3: a picture whose palette sweeps and fades.

namespace zorvante {

struct Program;

struct PaletteSweepState {};

void run_palette_sweep(Program& p);

}  // namespace zorvante
