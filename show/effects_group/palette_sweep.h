#pragma once
// Show step 3: a picture drawn once onto the displayed page while the DAC is black; then only the palette
// moves. It fades in toward the picture's colour map while both halves of it slide down one entry per frame,
// so the colour map's light bands sweep across the picture's indices; after a pause it darkens slowly, and
// the step ends by clearing video memory.

namespace zorvante {

struct Program;

// The step keeps everything in the effects group's shared block: the shown palette in palette_buffer_a, the
// picture's colour map (the fade's target) in palette_buffer_b, its frames in frame_counter.
struct PaletteSweepState {};

void run_palette_sweep(Program& p);

}  // namespace zorvante
