#include "show/effects_group/grey_sequence.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_grey_sequence(Program& p) { stream_seek(p, 1'306'877); }

}  // namespace zorvante
