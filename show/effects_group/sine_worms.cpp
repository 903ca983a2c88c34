#include "show/effects_group/sine_worms.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_sine_worms(Program& p) { stream_seek(p, 953'305); }

}  // namespace zorvante
