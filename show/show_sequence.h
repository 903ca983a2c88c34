#pragma once
// The top of the show: the program entry that calls the thirteen steps in their order, and step 10, which
// changes the music between two show parts.

namespace zorvante {

struct Program;

// The program entry: startup, the show steps, the exit. Returns the process exit status the run ended with.
// Gives the program its show state first when it has none.
int run_show(Program& program);
// The same from the start of step `step` (1..13) on: the steps from there, then the exit. The program and
// its machine must be in the state the show leaves them in as that step begins (a snapshot taken then);
// run_show is run_show_from(program, 1).
int run_show_from(Program& program, int step);

// Show step 10.
void change_music(Program& program);

}  // namespace zorvante
