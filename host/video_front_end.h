#pragma once
// The video export (--video FILE, headless): the headless capture with the picture and the sound in one video
// file besides. Built only with the video writer.
#include "host/headless_front_end.h"

namespace zorvante {

class VideoFrontEnd final : public HeadlessFrontEnd {
 public:
  using HeadlessFrontEnd::HeadlessFrontEnd;

 private:
  bool open_video(Session& run) override;
};

}  // namespace zorvante
