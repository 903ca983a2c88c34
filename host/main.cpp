// zorvante: the show in a window with sound, or headless into frame and sound files.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "host/app.h"
#include "host/options/options.h"
#if ZORVANTE_HAS_DATA_DIGEST
#include "host/built_data_sha256.h"
#endif

// Turns each outcome into the exit status: 0 after help or version, 2 for a bad command line, 1
// for an exception from the run, otherwise whatever run_zorvante returns.
int main(int argc, char** argv) {
  using zorvante::ParsedOptions;
  // Views into argv, which stays valid until main returns; the program's own name is skipped.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = zorvante::parse_options(args);
  switch (parsed.action) {
    case ParsedOptions::Action::help:
      std::fputs(zorvante::help_text().c_str(), stdout);
      return 0;
    case ParsedOptions::Action::version:
      std::fputs(zorvante::version_text().c_str(), stdout);
      return 0;
    case ParsedOptions::Action::error:
      std::fprintf(stderr, "zorvante: %s (see zorvante --help)\n", parsed.error.c_str());
      return 2;
    case ParsedOptions::Action::run:
      break;
  }
  // A copy, because parsed is const and the digest may still be filled in below.
  zorvante::Options options = parsed.options;
#if ZORVANTE_HAS_DATA_DIGEST
  options.built_data_sha256 = ZORVANTE_BUILT_DATA_SHA256;
#endif
  try {
    return zorvante::run_zorvante(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvante: %s\n", e.what());
    return 1;
  }
}
