#include "show/polygon_logo.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_polygon_logo(Program& p) { stream_seek(p, 1'371'663); }

}  // namespace zorvante
