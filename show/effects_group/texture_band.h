#pragma once
// Show step 12: a logo warped by sine waves.

namespace zorvante {

struct Program;

struct TextureBandState {};

void run_texture_band(Program& p);

}  // namespace zorvante
