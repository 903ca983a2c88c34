#include "session/session.h"

#include <algorithm>

#include "session/frame_hash.h"
#include "show/show_sequence.h"

namespace zorvante {

namespace {

// The DOS name the program opens its own file by.
constexpr const char* k_dos_file_name = "ZORVANTE.EXE";
// A 12-bit GF1 volume of exponent 4 or more is at least 2^-12 of full scale (-72 dB): a voice the driver has
// ramped down below that is not counted as sounding.
constexpr uint16_t k_audible_volume = 0x400;

}  // namespace

Session::Session(const SessionConfig& config)
    : config_(config), machine_(std::make_unique<Machine>(MachineConfig{.gus_base = config.gus_base})) {
  machine_->dos().map_file(k_dos_file_name, config_.data, config_.data_bytes);
  program_ = std::make_unique<Program>(*machine_);
  program_->on_step_begin = [this](int step) {
    current_step_ = step;
    update_frame_detail();
  };
  sound_answer_ = config_.sound_key;
  if (config_.sound_key) machine_->bios().type_key(*config_.sound_key);
}

void Session::set_console_output(std::function<void(uint8_t)> out) {
  machine_->console().set_output(std::move(out));
}

void Session::set_key_source(std::function<uint16_t()> source) {
  machine_->bios().set_key_source([this, source = std::move(source)] {
    const uint16_t key = source();
    sound_answer_ = key;
    return key;
  });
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
void Session::add_sound_sink_from_frame_zero(SoundSink sink) {
  lead_in_sound_sinks_.push_back(std::move(sink));
}
void Session::set_on_shown(FrameSink on_shown) {
  on_shown_ = std::move(on_shown);
}

void Session::attach_sound() {
  if (!machine_->gf1()) return;
  const bool shown = first_shown_frame_.has_value();
  if (lead_in_sound_sinks_.empty() && !(shown && !sound_sinks_.empty())) return;
  machine_->gf1()->set_sink([this, shown](std::span<const int16_t> stereo, int rate_hz) {
    for (const SoundSink& sink : lead_in_sound_sinks_) sink(stereo, rate_hz);
    if (shown)
      for (const SoundSink& sink : sound_sinks_) sink(stereo, rate_hz);
  });
}

void Session::begin_showing(uint64_t number, const VgaFrame& frame) {
  // Sound from the first shown frame on, so sample k lies k / rate after it in every sink. Before it the chip
  // renders for the lead-in sinks alone, or without a sink at all: its voices move, nothing is mixed.
  machine_->flush();
  first_shown_frame_ = number;
  first_frame_ns_ = frame.time_ns;
  if (machine_->gf1()) sound_start_sample_ = machine_->gf1()->samples_rendered();
  if (on_first_frame_) on_first_frame_(frame);
  attach_sound();
}

void Session::on_refresh(const VgaFrame& frame) {
  refresh_ = frame.number;
  // A stop lands on a refresh: the show's own loop is the only place the run can leave from cleanly.
  if (stop_requested()) throw ProgramTerminated{k_status_interrupted};
  if (const std::optional<uint64_t> number = counter_.count(frame)) {
    // Every step begun since the last frame starts at this one.
    for (int step = current_step_; step >= k_startup_step && !step_first_frame_[std::size_t(step)]; --step)
      step_first_frame_[std::size_t(step)] = *number;
    if (*number == 0 && !lead_in_sound_sinks_.empty()) {
      machine_->flush();
      attach_sound();
    }
    if (!first_shown_frame_ && current_step_ >= config_.start_at_step && *number >= config_.start_at_frame)
      begin_showing(*number, frame);
    if (config_.esc_at_frame && *number == *config_.esc_at_frame) script_.press_esc(frame.number);
    if (first_shown_frame_) {
      if (config_.keep_frame_hashes) hashes_.push_back(frame_hash(frame));
      for (const FrameSink& sink : frame_sinks_) sink(*number, frame);
      if (on_shown_) on_shown_(*number, frame);
    }
  }
  script_.on_refresh(frame.number, machine_->keyboard());
  update_frame_detail();
}

void Session::update_frame_detail() {
  if (!frame_detail_) return;  // not running yet
  // The unseen part of a later start goes without pictures: the VGA then skips the scan-out.
  const bool next_shown = first_shown_frame_ || (current_step_ >= config_.start_at_step &&
                                                 counter_.counted() >= config_.start_at_frame);
  const FrameDetail detail = picture_wanted_ && next_shown ? FrameDetail::picture : FrameDetail::timing;
  if (detail == *frame_detail_) return;
  frame_detail_ = detail;
  machine_->set_frame_detail(detail);
}

int Session::run() {
  // Only a consumer of pixels makes the VGA scan each refresh out; the counter needs the mode alone.
  picture_wanted_ = !frame_sinks_.empty() || on_shown_ || config_.keep_frame_hashes;
  machine_->set_on_frame([this](const VgaFrame& frame) { on_refresh(frame); }, FrameDetail::timing);
  frame_detail_ = FrameDetail::timing;
  update_frame_detail();
  // run_show catches the ProgramTerminated of every way out, a stop request's included.
  const int status = run_show(*program_);
  machine_->flush();
  if (machine_->gf1()) machine_->gf1()->set_sink(nullptr);
  return status;
}

MusicPosition Session::music_position() const {
  const Player& player = program_->player;
  MusicPosition m;
  m.playing = program_->globals.silent_mode != 1 && player.handler_installed;
  if (!m.playing) return m;
  m.order = player.fetched_order;
  // pattern_row counts the rows started, so the row playing is one less.
  m.row = player.pattern_row >= 1 && player.pattern_row <= 64 && player.pattern_fetches > 0
              ? player.pattern_row - 1
              : -1;
  m.speed = player.song_speed;
  // The timer handler's 1000 interrupts a second make tick_increment / 2^32 * 1000 ticks a second; a tempo
  // of T beats a minute is 2 T / 5 ticks a second.
  const int64_t ticks_per_second = (int64_t(player.tick_increment) * 1000 + (int64_t(1) << 31)) >> 32;
  m.bpm = int(ticks_per_second * 5 / 2);
  if (const Gf1* gf1 = machine_->gf1())
    for (int v = 0; v < player.channel_count; ++v) {
      const Gf1Voice& voice = gf1->voice(v);
      if (!(voice.control & gf1_bits::k_stopped) && voice.volume >= k_audible_volume) ++m.voices_sounding;
    }
  return m;
}

int64_t Session::run_length_ns() const {
  return first_shown_frame_ ? machine_->now_ns() - first_frame_ns_ : 0;
}

std::optional<uint64_t> Session::step_first_frame(int step) const {
  if (step < k_startup_step || step > k_last_step) return std::nullopt;
  return step_first_frame_[std::size_t(step)];
}

std::optional<int> Session::next_step() const {
  if (current_step_ >= k_last_step) return std::nullopt;
  return current_step_ + 1;
}

int Session::step_back(uint64_t frame) const {
  const std::optional<uint64_t> start = step_first_frame(current_step_);
  if (!start || frame >= *start + k_step_back_frames) return std::max(current_step_, k_startup_step);
  // The step before that has frames of its own: one that began at an earlier frame.
  for (int step = current_step_ - 1; step >= k_startup_step; --step)
    if (const std::optional<uint64_t>& first = step_first_frame_[std::size_t(step)]; first && *first < *start)
      return step;
  return current_step_;
}

SessionConfig Session::restart_config(int step, uint64_t frame) const {
  SessionConfig config = config_;
  config.sound_key = sound_answer_;
  config.start_at_step = step;
  config.start_at_frame = frame;
  return config;
}

}  // namespace zorvante
