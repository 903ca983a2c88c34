#include "show/credits.h"

namespace zorvante {

// Not built yet: the step reads nothing, so it stands in by doing nothing.
void run_credits(Program&) {}

}  // namespace zorvante
