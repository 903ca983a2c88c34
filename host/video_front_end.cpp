#include "host/video_front_end.h"

#include <memory>
#include <span>
#include <utility>

#include "host/capture/video_writer.h"

namespace zorvante {

namespace {

// The video file as a capture: the same frames and samples as the PNG and WAV files.
class VideoFile final : public Capture {
 public:
  explicit VideoFile(std::unique_ptr<VideoWriter> video) : video_(std::move(video)) {}
  void wire(Session& run) override {
    run.add_frame_sink([this](uint64_t number, const VgaFrame& frame) { video_->on_frame(number, frame); });
    // From frame 0, as the WAV, so a run started at a later step has the very sound of the run from the
    // start.
    run.add_sound_sink_from_frame_zero(
        [this](std::span<const int16_t> stereo, int rate_hz) { video_->on_samples(stereo, rate_hz); });
  }
  void begin_showing() override { video_->begin_sound_here(); }
  std::optional<std::string> finish(const Session& last) override {
    // A run that never showed a frame leaves no file; one that stopped early leaves what it showed.
    if (!last.started()) {
      video_->abandon();
    } else if (const auto failure = video_->finish(last.run_length_ns())) {
      return "cannot write the video: " + *failure;
    }
    return std::nullopt;
  }

 private:
  std::unique_ptr<VideoWriter> video_;
};

}  // namespace

bool VideoFrontEnd::open_video(Session& run) {
  std::string why;
  std::unique_ptr<VideoWriter> video = VideoWriter::open(
      VideoSettings{.path = *options_.video_path,
                    .width = options_.video_width,
                    .height = options_.video_height,
                    .crf = options_.video_crf,
                    .rate_hz = options_.video_rate_hz,
                    .sound_rate_hz = options_.wav_rate_given ? options_.wav_rate_hz : std::nullopt,
                    .chip_rate_hz = chip_rate_hz(run)},
      why);
  // A file that cannot be written ends the run rather than emulating on for nothing; --video needs
  // --headless, so this run is never restarted.
  if (video) video->set_on_failure([&run] { run.request_stop(); });
  return add_capture(video ? std::make_unique<VideoFile>(std::move(video)) : nullptr, why);
}

}  // namespace zorvante
