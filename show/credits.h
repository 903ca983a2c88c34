#pragma once
// Show step 13: eight pages of credits, then the normal exit.

namespace zorvante {

struct Program;

struct CreditsState {};

void run_credits(Program& p);

}  // namespace zorvante
