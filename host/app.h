#pragma once
// The `zorvante` program: the front end the options ask for (the window, the headless capture or the video
// export), built and run.
#include <memory>

#include "host/front_end.h"
#include "host/options/options.h"

namespace zorvante {

// The front end for `options`.
std::unique_ptr<FrontEnd> make_front_end(const Options& options, const HostIo& io);

// Runs the show with `options`; returns the process exit status.
int run_zorvante(const Options& options, const HostIo& io = {});

}  // namespace zorvante
