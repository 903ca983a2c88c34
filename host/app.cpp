/*
 * Picks one front end from the options, builds it and runs it; the returned pointer is a temporary
 * that lives until run() has handed back the exit status.
 */
#include "host/app.h"

#include "host/headless_front_end.h"
#include "host/window_front_end.h"
#if ZORVANTE_HOST_VIDEO
#include "host/video_front_end.h"
#endif

namespace zorvante {

std::unique_ptr<FrontEnd> make_front_end(const Options& options, const HostIo& io) {
  // Without `headless` the window is chosen even when a video path is set.
  if (!options.headless) return std::make_unique<WindowFrontEnd>(options, io);
#if ZORVANTE_HOST_VIDEO
  if (options.video_path) return std::make_unique<VideoFrontEnd>(options, io);
#endif
  return std::make_unique<HeadlessFrontEnd>(options, io);
}

int run_zorvante(const Options& options, const HostIo& io) {
  return make_front_end(options, io)->run();
}

}  // namespace zorvante
