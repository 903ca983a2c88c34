#pragma once
// The capture sinks as a run of `zorvante` has them: each is connected to every run of the show (the first,
// and a window's restarts at another step), hears of the first shown frame and of each run's end, and is
// finished once after the last run. A file that cannot be made is found out when the capture opens, before
// the prompt where it can be; one that cannot be written is one line at the finish.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "session/session.h"

namespace zorvante {

class Capture {
 public:
  virtual ~Capture() = default;
  // Adds its sinks to `run`.
  virtual void wire(Session& run) = 0;
  // The run's first shown frame came, before any sink saw it.
  virtual void begin_showing() {}
  // `run` ended; a restart may follow.
  virtual void end_run(const Session& /*run*/) {}
  // After the last run, `last`: nullopt, or the line that says what could not be written.
  virtual std::optional<std::string> finish(const Session& last) = 0;
};

// --frame-hashes FILE: every shown frame's hash, one a line, in the order the frames were shown (a restart's
// after the run it ended). The runs must keep their hashes (SessionConfig::keep_frame_hashes). Null, and
// `error`, when the file cannot be opened.
std::unique_ptr<Capture> open_frame_hashes(const std::filesystem::path& path, std::string& error);
// --frames DIR: every shown frame as DIR/frame_NNNNNN.png. Null, and `error`, when the directory cannot be
// made.
std::unique_ptr<Capture> open_png_frames(const std::filesystem::path& dir, std::string& error);
// --wav FILE at `rate_hz` (nullopt: the chip's rate, `chip_rate_hz`). Null, and `error`, when the file cannot
// be opened.
std::unique_ptr<Capture> open_wav_file(const std::filesystem::path& path, std::optional<int> rate_hz,
                                       int chip_rate_hz, std::string& error);

}  // namespace zorvante
