#include "session/session.h"

#include "session/frame_hash.h"

namespace zorvante {

namespace {

// The DOS name the program opens its own file by.
constexpr const char* k_dos_file_name = "ZORVANTE.EXE";

}  // namespace

Session::Session(const SessionConfig& config)
    : config_(config), machine_(std::make_unique<Machine>(MachineConfig{.gus_base = config.gus_base})) {
  machine_->dos().map_file(k_dos_file_name, config_.data);
  program_ = std::make_unique<Program>(*machine_);
  if (config_.sound_key) machine_->bios().type_key(*config_.sound_key);
}

void Session::set_console_output(std::function<void(uint8_t)> out) {
  machine_->console().set_output(std::move(out));
}

void Session::set_key_source(std::function<uint16_t()> source) {
  machine_->bios().set_key_source(std::move(source));
}

void Session::set_on_first_frame(std::function<void(const VgaFrame&)> on_first_frame) {
  on_first_frame_ = std::move(on_first_frame);
}

void Session::add_frame_sink(FrameSink sink) {
  frame_sinks_.push_back(std::move(sink));
}
void Session::add_sound_sink(SoundSink sink) {
  sound_sinks_.push_back(std::move(sink));
}
void Session::set_on_shown(FrameSink on_shown) {
  on_shown_ = std::move(on_shown);
}

void Session::on_refresh(const VgaFrame& frame) {
  refresh_ = frame.number;
  // A stop lands on a refresh: the show's own loop is the only place the run can leave from cleanly.
  if (stop_requested()) throw ProgramTerminated{k_status_interrupted};
  const std::optional<uint64_t> number = counter_.count(frame);
  if (number == 0u) {
    first_frame_ns_ = frame.time_ns;
    // Sound from the first frame on, so sample k lies k / rate after frame 0 in every sink.
    machine_->flush();
    if (on_first_frame_) on_first_frame_(frame);
    if (machine_->gf1() && !sound_sinks_.empty())
      machine_->gf1()->set_sink([this](std::span<const int16_t> stereo, int rate_hz) {
        for (const SoundSink& sink : sound_sinks_) sink(stereo, rate_hz);
      });
  }
  if (number) {
    if (config_.esc_at_frame && *number == *config_.esc_at_frame) script_.press_esc(frame.number);
    if (config_.keep_frame_hashes) hashes_.push_back(frame_hash(frame));
    for (const FrameSink& sink : frame_sinks_) sink(*number, frame);
    if (on_shown_) on_shown_(*number, frame);
  }
  script_.on_refresh(frame.number, machine_->keyboard());
}

int Session::run() {
  // Only a consumer of pixels makes the VGA scan each refresh out; the counter needs the mode alone.
  const bool picture_wanted = !frame_sinks_.empty() || on_shown_ || config_.keep_frame_hashes;
  machine_->set_on_frame([this](const VgaFrame& frame) { on_refresh(frame); },
                         picture_wanted ? FrameDetail::picture : FrameDetail::timing);
  // run_show catches the ProgramTerminated of every way out, a stop request's included.
  const int status = run_show(*program_);
  machine_->flush();
  if (machine_->gf1()) machine_->gf1()->set_sink(nullptr);
  return status;
}

int64_t Session::run_length_ns() const {
  return counter_.started() ? machine_->now_ns() - first_frame_ns_ : 0;
}

}  // namespace zorvante
