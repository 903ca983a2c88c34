#include "show/captioned_pictures.h"

#include "frame/resource_stream.h"

namespace zorvante {

// Not built yet: the step stands in by moving the stream past everything it reads.
void run_captioned_pictures(Program& p) { stream_seek(p, 1'082'877); }

}  // namespace zorvante
