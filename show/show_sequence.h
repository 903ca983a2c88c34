#pragma once
// The top of the show: the program entry that calls the thirteen steps in their order, and step 10, which
// changes the music between two show parts.

namespace zorvante {

struct Program;

// The program entry: startup, the show steps, the exit. Returns the process exit status the run ended with.
// Gives the program its show state first when it has none.
int run_show(Program& program);

// Show step 10.
void change_music(Program& program);

}  // namespace zorvante
