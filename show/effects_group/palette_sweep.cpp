#include "show/effects_group/palette_sweep.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_palette_sweep(Program& p) { stream_seek(p, 432'471); }

}  // namespace zorvante
