#include "session/session.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "session/frame_hash.h"
#include "show/show_sequence.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// The DOS name the program opens its own file by.
constexpr const char* k_dos_file_name = "ZORVANTE.EXE";
// A 12-bit GF1 volume of exponent 4 or more is at least 2^-12 of full scale (-72 dB): a voice the driver has
// ramped down below that is not counted as sounding.
constexpr uint16_t k_audible_volume = 0x400;

// Thrown from a refresh to leave the show for a seek: run() catches it and puts a step start back.
struct SeekUnwind {};

bool same_font(const GlyphFont& a, const GlyphFont& b) {
  for (std::size_t g = 0; g < a.glyphs.size(); ++g)
    if (a.glyphs[g].advance != b.glyphs[g].advance || a.glyphs[g].planes != b.glyphs[g].planes) return false;
  return true;
}

}  // namespace

// Everything a step start holds: the machine, the program (the player, the font and every step's state), and
// the session's own count of frames, keys and console bytes, and its resamplers.
struct Session::Snapshot {
  int step = 0;
  std::shared_ptr<const Machine::State> machine;
  Globals globals;
  ProgramData data;
  Player player;
  uint16_t gus_probe_port = 0;
  std::shared_ptr<const GlyphFont> font;  // the same font as the snapshot before, when it is
  std::unique_ptr<ShowState> show;
  FrameCounter counter;
  KeyScript script;
  uint64_t refresh = 0;
  uint64_t console_bytes = 0;
  std::vector<StereoResampler> resamplers;
};

Session::Session(const SessionConfig& config)
    : config_(config), machine_(std::make_unique<Machine>(MachineConfig{.gus_base = config.gus_base})) {
  machine_->dos().map_file(k_dos_file_name, config_.data, config_.data_bytes);
  program_ = std::make_unique<Program>(*machine_);
  program_->on_step_begin = [this](int step) { on_step_begin(step); };
  show_from_ = {config_.start_at_step, config_.start_at_frame};
  sound_answer_ = config_.sound_key;
  if (config_.sound_key) machine_->bios().type_key(*config_.sound_key);
}

Session::~Session() = default;

void Session::set_console_output(std::function<void(uint8_t)> out) {
  machine_->console().set_output([this, out = std::move(out)](uint8_t c) {
    // Printed before a seek went back over it, or met by a survey, which prints nothing.
    if (++console_bytes_ <= console_printed_ || surveying_) return;
    console_printed_ = console_bytes_;
    out(c);
  });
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
void Session::set_on_seek(std::function<void(const VgaFrame&)> on_seek) {
  on_seek_ = std::move(on_seek);
}
std::size_t Session::add_resampled_sound_sink(int rate_hz, ResampledSink sink) {
  resampled_.push_back(Resampled{StereoResampler(rate_hz), std::move(sink)});
  // The resampler takes the sound from frame 0 on: at every step start kept before it, it had none yet.
  if (!counter_.started())
    for (const std::unique_ptr<Snapshot>& snap : snapshots_)
      if (snap->resamplers.size() + 1 == resampled_.size())
        snap->resamplers.push_back(resampled_.back().resampler);
  return resampled_.size() - 1;
}

void Session::hand_on_resampled(Resampled& r) {
  const int64_t frames = int64_t(r.out.size() / 2);
  const int64_t first = r.resampler.frames_out() - frames;
  const int64_t skip = std::clamp<int64_t>(r.first_kept - first, 0, frames);
  if (showing_ && skip < frames) r.sink(std::span<const int16_t>(r.out).subspan(2 * std::size_t(skip)));
  r.out.clear();
}

void Session::attach_sound() {
  if (!machine_->gf1()) return;
  // From frame 0 on: the lead-in sinks up to the first showing (and while a showing runs), the resamplers
  // always, so that their state at every step start is the run's.
  const bool from_zero = counter_.started();
  const bool lead_in = from_zero && !lead_in_sound_sinks_.empty() && (showing_ || !ever_shown_);
  const bool resample = from_zero && !resampled_.empty();
  const bool shown = showing_ && !sound_sinks_.empty();
  if (!lead_in && !resample && !shown) {
    machine_->gf1()->set_sink(nullptr);
    return;
  }
  machine_->gf1()->set_sink([this, lead_in, resample, shown](std::span<const int16_t> stereo, int rate_hz) {
    if (lead_in)
      for (const SoundSink& sink : lead_in_sound_sinks_) sink(stereo, rate_hz);
    if (shown)
      for (const SoundSink& sink : sound_sinks_) sink(stereo, rate_hz);
    if (resample)
      for (Resampled& r : resampled_) {
        r.resampler.push(stereo, rate_hz, r.out);
        hand_on_resampled(r);
      }
  });
}

void Session::begin_showing(uint64_t number, const VgaFrame& frame) {
  // Sound from the first shown frame on, so sample k lies k / rate after it in every sink. Before it the chip
  // renders for the lead-in sinks alone, or without a sink at all: its voices move, nothing is mixed.
  machine_->flush();
  showing_ = true;
  first_shown_frame_ = number;
  first_frame_ns_ = frame.time_ns;
  if (machine_->gf1()) sound_start_sample_ = machine_->gf1()->samples_rendered();
  // The output frame that lies where the input so far ends.
  for (Resampled& r : resampled_)
    r.first_kept = r.resampler.frames_in() == 0
                       ? 0
                       : std::llround(r.resampler.input_seconds() * r.resampler.output_rate_hz());
  showings_.push_back({number, hashes_.size(), sound_start_sample_});
  if (!ever_shown_) {
    ever_shown_ = true;
    if (on_first_frame_) on_first_frame_(frame);
  } else if (on_seek_) {
    on_seek_(frame);
  }
  attach_sound();
}

void Session::end_showing(StartAt next) {
  machine_->flush();
  showing_ = false;
  first_shown_frame_.reset();
  show_from_ = next;
  attach_sound();
}

void Session::on_step_begin(int step) {
  current_step_ = step;
  take_snapshot(step);
  update_frame_detail();
}

void Session::take_snapshot(int step) {
  if (int(snapshots_.size()) >= step) return;  // the run passes every step start the same way
  assert(int(snapshots_.size()) == step - 1);
  if (step == k_startup_step + 1 && !config_.data_bytes) {
    // The program file as the startup opened it: a seek back to the startup opens the same bytes again
    // rather than reading the host file a second time.
    if (Dos::FileBytes bytes = machine_->dos().file_bytes(program_->globals.stream_handle))
      machine_->dos().map_file(k_dos_file_name, config_.data, std::move(bytes));
  }
  const Snapshot* like = snapshots_.empty() ? nullptr : snapshots_.back().get();
  auto snap = std::make_unique<Snapshot>();
  snap->step = step;
  snap->machine = machine_->save_state(like ? like->machine.get() : nullptr);
  snap->globals = program_->globals;
  snap->data = program_->data;
  snap->player = program_->player;
  snap->gus_probe_port = program_->gus_probe_port;
  snap->font = like && same_font(*like->font, program_->font)
                   ? like->font
                   : std::make_shared<const GlyphFont>(program_->font);
  snap->show = std::make_unique<ShowState>(*program_->show);
  snap->counter = counter_;
  snap->script = script_;
  snap->refresh = refresh_;
  snap->console_bytes = console_bytes_;
  for (const Resampled& r : resampled_) snap->resamplers.push_back(r.resampler);
  snapshots_.push_back(std::move(snap));
}

std::optional<uint64_t> Session::target_frame(StartAt target) const {
  const std::optional<uint64_t> first = step_first_frame(target.step);
  if (!first) return std::nullopt;
  return std::max(*first, target.frame);
}

const Session::Snapshot* Session::snapshot_for(StartAt target) const {
  const std::optional<uint64_t> frame = target_frame(target);
  for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it) {
    const Snapshot& snap = **it;
    // A step start comes before the target frame when that frame is not counted yet there. Where the run
    // does not know the frame yet, its step has not begun after the last frame counted: every step start
    // up to the target's step is before it.
    if (frame ? snap.counter.counted() <= *frame : snap.step <= target.step) return &snap;
  }
  return nullptr;
}

void Session::request_seek(StartAt target) {
  const StartAt clamped{std::clamp(target.step, k_startup_step, k_last_step), target.frame};
  if (surveying_)
    survey_back_ = clamped;
  else
    pending_seek_ = clamped;
}

void Session::request_survey() {
  if (end_frame_ || surveying_) return;
  if (!ever_shown_) {
    survey_at_first_frame_ = true;
    return;
  }
  // Past any end: the show runs on unseen until the program ends.
  survey_back_ = pending_seek_.value_or(StartAt{k_startup_step, counter_.counted()});
  pending_seek_ = StartAt{k_last_step, std::numeric_limits<uint64_t>::max()};
  surveying_ = true;
}

void Session::take_seek() {
  const StartAt target = *pending_seek_;
  const std::optional<uint64_t> frame = target_frame(target);
  const Snapshot* snap = snapshot_for(target);
  // Going on is the shortest way when the target is still ahead and no later step start is held.
  const bool ahead = !frame || *frame >= counter_.counted();
  if (ahead && (!snap || snap->step <= current_step_)) {
    pending_seek_.reset();
    end_showing(target);
    return;
  }
  throw SeekUnwind{};
}

int Session::prepare_seek() {
  const StartAt target = *pending_seek_;
  pending_seek_.reset();
  const Snapshot* snap = snapshot_for(target);
  if (!snap) {
    // Nothing has run yet: the run from the start shows from the target on, as a later start does.
    assert(snapshots_.empty());
    show_from_ = target;
    return k_startup_step;
  }
  machine_->restore_state(*snap->machine);
  Program& p = *program_;
  p.globals = snap->globals;
  p.data = snap->data;
  p.player = snap->player;
  p.gus_probe_port = snap->gus_probe_port;
  p.font = *snap->font;
  *p.show = *snap->show;
  counter_ = snap->counter;
  script_ = snap->script;
  refresh_ = snap->refresh;
  console_bytes_ = snap->console_bytes;
  // A resampled sink added after this step start was kept has no state of its own there: it goes on as it is.
  for (std::size_t i = 0; i < std::min(resampled_.size(), snap->resamplers.size()); ++i) {
    resampled_[i].resampler = snap->resamplers[i];
    resampled_[i].out.clear();
  }
  // The question was answered once: a startup run again gets the same answer without asking.
  if (snap->step == k_startup_step && !config_.sound_key && sound_answer_)
    machine_->bios().type_key(*sound_answer_);
  current_step_ = snap->step;
  ended_status_.reset();
  showing_ = false;
  first_shown_frame_.reset();
  show_from_ = target;
  attach_sound();
  update_frame_detail();
  return snap->step;
}

std::size_t Session::snapshot_bytes() const {
  std::unordered_set<const void*> seen;
  std::size_t bytes = 0;
  const GlyphFont* last_font = nullptr;
  for (const std::unique_ptr<Snapshot>& snap : snapshots_) {
    bytes += sizeof(Snapshot) + sizeof(ShowState) + snap->machine->count_new_bytes(seen);
    if (snap->font.get() != last_font) {
      last_font = snap->font.get();
      for (const Glyph& glyph : last_font->glyphs)
        for (const std::vector<GlyphStore>& plane : glyph.planes)
          bytes += plane.capacity() * sizeof(GlyphStore);
    }
    for (const StereoResampler& r : snap->resamplers)
      bytes += sizeof(StereoResampler) + 2 * r.held_frames() * sizeof(int16_t);
  }
  return bytes;
}

void Session::on_refresh(const VgaFrame& frame) {
  refresh_ = frame.number;
  // A stop lands on a refresh: the show's own loop is the only place the run can leave from cleanly. So
  // does a seek that a sink asked for since the last one.
  if (stop_requested()) throw ProgramTerminated{k_status_interrupted};
  if (pending_seek_) take_seek();
  if (const std::optional<uint64_t> number = counter_.count(frame)) {
    // Every step begun since the last frame starts at this one.
    for (int step = current_step_; step >= k_startup_step && !step_first_frame_[std::size_t(step)]; --step)
      step_first_frame_[std::size_t(step)] = *number;
    if (*number == 0 && (!lead_in_sound_sinks_.empty() || !resampled_.empty())) {
      machine_->flush();
      attach_sound();
    }
    if (!showing_ && current_step_ >= show_from_.step && *number >= show_from_.frame)
      begin_showing(*number, frame);
    if (config_.esc_at_frame && *number == *config_.esc_at_frame) script_.press_esc(frame.number);
    if (showing_) {
      if (config_.keep_frame_hashes) hashes_.push_back(frame_hash(frame));
      for (const FrameSink& sink : frame_sinks_) sink(*number, frame);
      if (on_shown_) on_shown_(*number, frame);
      if (survey_at_first_frame_) {
        survey_at_first_frame_ = false;
        request_survey();
      }
      // A seek asked for in the front end's turn: at once, so the next frame it sees is the target.
      if (pending_seek_) take_seek();
    }
  }
  script_.on_refresh(frame.number, machine_->keyboard());
  update_frame_detail();
}

void Session::update_frame_detail() {
  if (!frame_detail_) return;  // not running yet
  // The unseen part of a later start goes without pictures: the VGA then skips the scan-out.
  const bool next_shown =
      showing_ || (current_step_ >= show_from_.step && counter_.counted() >= show_from_.frame);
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
  if (ended_status_ && !pending_seek_) return *ended_status_;
  int status = 0;
  int first_step = k_startup_step;
  for (;;) {
    if (pending_seek_) first_step = prepare_seek();
    try {
      // run_show catches the ProgramTerminated of every way out, a stop request's included.
      status = run_show_from(*program_, first_step);
      ended_status_ = status;
      if (!stop_requested()) end_frame_ = counter_.counted();
      if (surveying_) {
        // The survey came to the end: back to where it was asked.
        surveying_ = false;
        if (!stop_requested()) pending_seek_ = survey_back_;
      }
      // A seek a sink asked for after the last refresh is taken now; a stop is not undone by one.
      if (!pending_seek_ || stop_requested()) break;
    } catch (const SeekUnwind&) {
    }
  }
  machine_->flush();
  for (Resampled& r : resampled_) {
    r.resampler.finish(r.out);
    hand_on_resampled(r);
  }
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
  return showing_ ? machine_->now_ns() - first_frame_ns_ : 0;
}

std::optional<uint64_t> Session::step_first_frame(int step) const {
  if (step < k_startup_step || step > k_last_step) return std::nullopt;
  return step_first_frame_[std::size_t(step)];
}

ShowPosition Session::position_of(uint64_t frame) const {
  ShowPosition at{.frame = frame, .step = std::max(current_step_, k_startup_step)};
  // Steps that share a first frame (the change of music and the tunnel): the frame is the later one's.
  for (int step = k_startup_step; step <= k_last_step; ++step)
    if (const std::optional<uint64_t>& first = step_first_frame_[std::size_t(step)]; first && *first <= frame)
      at.step = step;
  at.step_first_frame = step_first_frame(at.step);
  if (at.step_first_frame)
    for (int step = at.step - 1; step >= k_startup_step && !at.step_before; --step)
      if (const std::optional<uint64_t>& first = step_first_frame_[std::size_t(step)];
          first && *first < *at.step_first_frame)
        at.step_before = step;
  return at;
}

std::optional<Timeline> Session::timeline() const {
  if (!end_frame_) return std::nullopt;
  std::vector<TimelineStep> steps;
  for (int step = k_startup_step; step <= k_last_step; ++step) {
    const std::optional<uint64_t> first = step_first_frame(step);
    const std::optional<uint64_t> next = step < k_last_step ? step_first_frame(step + 1) : end_frame_;
    if (first && (!next || *first < *next)) steps.push_back({step, *first});
  }
  return Timeline(std::move(steps), *end_frame_);
}

}  // namespace zorvante
