#pragma once
// The `zorvante` program: checks the data file, builds the machine and the program over it, connects the
// terminal, the window or the frame files, and runs the show.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "host/options/options.h"

namespace zorvante {

// Where the process talks: the prompt and the exit message go to `out`, the front end's own lines to `err`,
// the prompt's key comes from `in_fd`.
struct HostIo {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int in_fd = 0;
};

// Runs the show with `options`; returns the process exit status.
int run_zorvante(const Options& options, const HostIo& io = {});

}  // namespace zorvante
