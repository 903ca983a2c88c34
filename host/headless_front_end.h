#pragma once
// The headless capture: no window and no sound device, the show as fast as the host allows, into the files
// the options name (frames, hashes, WAV) with a progress line on the terminal.
#include <optional>

#include "host/capture/progress.h"
#include "host/front_end.h"

namespace zorvante {

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd(const Options& options, const HostIo& io) : FrontEnd(options, io) {}
  int run() override;

 protected:
  // The video file of the run; here, a build without the video writer, a --video is one it cannot make.
  virtual bool open_video(Session& run);
  // The rate of the chip at the start of `run`, or the rate of the silence a run without a card records.
  static int chip_rate_hz(Session& run);

 private:
  // The captures of a headless run alone, opened once the machine is there: --wav and --video.
  bool open_captures(Session& run);
  void before_console_text() override;

  std::optional<ProgressLine> progress_;
};

}  // namespace zorvante
