#include "host/window_front_end.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "host/window/window.h"
#include "program/program.h"

namespace zorvante {

int WindowFrontEnd::run() {
  if (!prepare()) return 1;
  // SDL's video starts now, so "no display" is said before the prompt.
  if (std::string why; !init_video(why)) {
    say("no display to open a window on (" + why +
        "); run with --headless, with --frames DIR to keep the pictures");
    return 1;
  }
  if (!open_window(start_session())) return 1;
  wire_window(session());
  const int status = run_session();
  finish_console();
  close_window();
  return finish_captures(status);
}

// The window opens now, at the question, so a program started from a desktop shows it; the terminal keeps
// its copy of the text and can answer too.
bool WindowFrontEnd::open_window(Session& first) {
  std::string warning;
  font_ = load_console_font(warning);
  if (!warning.empty()) say(warning);
  try {
    viewer_ = std::make_unique<Viewer>(first,
                                       ViewerConfig{.scaling = options_.scale,
                                                    .aspect = options_.aspect,
                                                    .fullscreen = options_.fullscreen,
                                                    .screenshot_dir = options_.screenshot_dir,
                                                    .pacing_stats = options_.pacing_stats},
                                       font_, io_.err);
  } catch (const std::runtime_error& e) {
    say(std::string(e.what()) + "; run with --headless, with --frames DIR to keep the pictures");
    return false;
  }
  return true;
}

void WindowFrontEnd::wire_window(Session& run) {
  wire(run);
  // Resampled by the session, so the sound after a seek is the very sound of the whole run there.
  run.add_resampled_sound_sink(DeviceAudio::k_rate_hz, [this](std::span<const int16_t> stereo) {
    if (audio_) audio_->on_frames(stereo);
  });
  run.set_on_shown([this](uint64_t number, const VgaFrame& frame) { viewer_->on_shown(number, frame); });
  run.set_on_seek([this](const VgaFrame&) { viewer_->on_seek(); });
  // The timeline needs the run's length and every step's start: known from the first frame on.
  run.request_survey();
}

std::optional<uint16_t> WindowFrontEnd::read_prompt_key() {
  constexpr int k_slice_ms = 10;
  return key_input_.next_key([this] { return viewer_->prompt_key(); }, k_slice_ms);
}

// At the first frame the sound device opens, so sample k lies k / rate after it; a seek starts its clock
// again (Viewer::on_seek).
void WindowFrontEnd::begin_showing(Session& run) {
  if (audio_ || !run.machine().gf1() || run.program().globals.silent_mode == 1) return;
  std::string why;
  audio_ = DeviceAudio::open(why);
  if (!audio_) say("no sound device (" + why + "); the show plays silent");
  viewer_->set_audio(audio_.get());
}

// The exit message stays until a key, the close button or a few seconds; the sound plays out first. A stop
// signal ends the program at once: no one is watching for the message then.
void WindowFrontEnd::close_window() {
  viewer_->set_audio(nullptr);
  if (audio_) audio_->drain_and_close();
  if (!stop_signalled()) viewer_->hold_exit_screen();
  if (const std::string report = viewer_->pacing_report(); !report.empty()) {
    std::fputs(report.c_str(), io_.err);
    std::fflush(io_.err);
  }
  viewer_.reset();
  quit_video();
}

}  // namespace zorvante
