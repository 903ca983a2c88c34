#include "host/headless_front_end.h"

#include <algorithm>

namespace zorvante {

int HeadlessFrontEnd::run() {
  if (!prepare()) return 1;
  Session& session = start_session();
  if (!open_captures(session)) return 1;
  // A long run's progress on the terminal.
  progress_.emplace(io_.err, !options_.quiet,
                    options_.esc_at_frame ? std::min(*options_.esc_at_frame + 1, k_show_frames_about)
                                          : k_show_frames_about);
  wire(session);
  // Only with a picture capture, the long runs, which have the pictures anyway (a frame sink makes the VGA
  // scan every refresh out).
  if (options_.frames_dir || options_.video_path)
    session.add_frame_sink([this, &session](uint64_t number, const VgaFrame& frame) {
      progress_->on_frame(number, frame.time_ns - session.first_frame_ns());
    });
  const int status = run_session();
  progress_->clear();
  finish_console();
  return finish_captures(status);
}

bool HeadlessFrontEnd::open_captures(Session& run) {
  std::string error;
  if (options_.wav_path &&
      !add_capture(open_wav_file(*options_.wav_path, options_.wav_rate_hz, chip_rate_hz(run), error), error))
    return false;
  return open_video(run);
}

bool HeadlessFrontEnd::open_video(Session& /*run*/) {
  if (!options_.video_path) return true;
  say("this build has no video writer (FFmpeg's libraries were missing); --video is not available");
  return false;
}

int HeadlessFrontEnd::chip_rate_hz(Session& run) {
  // A card-less machine records silence at the card's usual 44.1 kHz.
  constexpr int k_rate_without_card_hz = 44'100;
  return run.machine().gf1() ? run.machine().gf1()->output_rate_hz() : k_rate_without_card_hz;
}

void HeadlessFrontEnd::before_console_text() {
  if (progress_) progress_->clear();
}

}  // namespace zorvante
