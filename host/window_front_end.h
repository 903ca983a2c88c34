#pragma once
// The window: the show with its sound on the host's display and sound device, from the sound-setup question
// to the exit message, paced by the sound (or the host clock); the viewer's controls and the timeline seek
// within the one run.
#include <memory>

#include "host/front_end.h"
#include "host/window/console_font.h"
#include "host/window/sound_device.h"
#include "host/window/viewer.h"

namespace zorvante {

class WindowFrontEnd final : public FrontEnd {
 public:
  WindowFrontEnd(const Options& options, const HostIo& io) : FrontEnd(options, io) {}
  int run() override;

 private:
  bool open_window(Session& first);
  void wire_window(Session& run);
  void close_window();
  std::optional<uint16_t> read_prompt_key() override;
  void begin_showing(Session& run) override;

  ConsoleFont font_;
  std::unique_ptr<DeviceAudio> audio_;
  std::unique_ptr<Viewer> viewer_;
};

}  // namespace zorvante
