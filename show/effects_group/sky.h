#pragma once
// Show step 9: a sky mapped through a lookup table over a ridge, with a caption at a point in the music.

namespace zorvante {

struct Program;

struct SkyState {};

void run_sky(Program& p);

}  // namespace zorvante
