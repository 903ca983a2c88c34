#pragma once
// Show step 4: eight pictures, each with its own colour map, streamed one at a time and shown in turn as a
// slow animation, about 30 frames each, then the group's 84-step fade. While one picture is displayed the
// next one is read and drawn into the hidden page, its colour map waiting in the other palette buffer.

namespace zorvante {

struct Program;

// The step keeps everything in the effects group's shared block: the two palette buffers, page_toggle and
// sequence_counter (which counts the pictures).
struct AnimationState {};

void run_animation(Program& p);

}  // namespace zorvante
