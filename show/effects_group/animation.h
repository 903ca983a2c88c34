#pragma once
// Show step 4: eight pictures shown in turn as one slow animation.

namespace zorvante {

struct Program;

struct AnimationState {};

void run_animation(Program& p);

}  // namespace zorvante
