#pragma once
// Show step 7: a sequence of 16-grey pictures.

namespace zorvante {

struct Program;

struct GreySequenceState {};

void run_grey_sequence(Program& p);

}  // namespace zorvante
