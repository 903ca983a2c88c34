#include "show/effects_group/sky.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_sky(Program& p) { stream_seek(p, 1'470'848); }

}  // namespace zorvante
