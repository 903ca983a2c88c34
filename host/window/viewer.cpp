#include "host/window/viewer.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <system_error>
#include <thread>
#include <utility>

#include "host/capture/inspector_capture.h"
#include "host/capture/png_writer.h"
#include "host/window/sound_device.h"
#include "program/program.h"
#include "session/show_step_names.h"

namespace zorvante {

namespace {

// Frames kept for the refreshes to choose from: the sound's queue runs about five frames ahead.
constexpr std::size_t k_kept_frames = 12;
// The refresh of the emulated screen, for the cursor's blink while the machine waits (449 lines of 900
// dots at 28.322 MHz in text mode, 70.08 Hz).
constexpr int64_t k_text_refresh_ns = 14'268'000;
// A screen that does not say its rate is taken to be 60 Hz.
constexpr int k_assumed_refresh_hz = 60;

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep_until_ns(int64_t host_ns) {
  const int64_t wait = host_ns - steady_ns();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

std::string screenshot_name(uint64_t number, const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "zorvante_%06" PRIu64 "%s.png", number, suffix);
  return name;
}

}  // namespace

Viewer::Viewer(Session& session, const ViewerConfig& config, const ConsoleFont& font, std::FILE* err)
    : session_(session),
      config_(config),
      font_(font),
      err_(err),
      window_(std::make_unique<Window>(config.scaling, config.aspect, config.fullscreen, font)) {}

Viewer::~Viewer() {
  collect_screenshots(true);
}

int64_t Viewer::refresh_period_ns() const {
  if (const double measured = meter_.measured_hz(); measured > 0) return int64_t(1e9 / measured);
  const int hz = window_->reported_refresh_hz();
  return 1'000'000'000 / (hz > 0 ? hz : k_assumed_refresh_hz);
}

void Viewer::present_text() {
  draw_text_screen(session_.machine().console(), font_,
                   cursor_blink_on(uint64_t(steady_ns() / k_text_refresh_ns)), text_);
  window_->set_text(text_);
  window_->set_overlay(overlay(nullptr));
  window_->present();
}

std::optional<uint16_t> Viewer::prompt_key() {
  const WindowEvents events = window_->poll();
  if (events.close) {
    closed_ = true;
    throw ProgramTerminated{0};
  }
  std::optional<uint16_t> typed;
  for (const WindowInput& input : events.inputs) {
    const KeyPress* key = std::get_if<KeyPress>(&input);
    if (!key || key->release) continue;
    const KeyPress& p = *key;
    // The front end keeps the keys that change how it shows the text; every other key is typed on the PC's
    // keyboard.
    const std::optional<Control> control = control_for_key(p.name, false);
    if (control == Control::help) {
      controls_.press(Control::help, {});
    } else if (control == Control::aspect) {
      window_->set_aspect(window_->aspect() == Aspect::four_three ? Aspect::square : Aspect::four_three);
    } else if (control == Control::fullscreen) {
      window_->toggle_fullscreen();
    } else if (p.bios_key != 0 && !typed) {
      typed = p.bios_key;
    }
  }
  present_text();
  return typed;
}

void Viewer::hold_exit_screen() {
  if (closed_) return;
  if (controls_.help_shown()) controls_.press(Control::help, {});
  if (controls_.info_shown()) controls_.press(Control::info, {});
  const int64_t until = steady_ns() + k_exit_hold_ns;
  while (steady_ns() < until) {
    const WindowEvents events = window_->poll();
    // A stop signal ends the hold at once, as it ends the show.
    if (events.close || session_.stop_requested()) return;
    for (const WindowInput& input : events.inputs)
      if (const KeyPress* key = std::get_if<KeyPress>(&input); key && !key->release) return;
    present_text();
    if (!window_->vsync()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

std::string Viewer::info_line(const ShownFrame& shown) const {
  return info_line_text(InfoLine{.frame = shown.number,
                                 .step = session_.position_of(shown.number).step,
                                 .paused = controls_.paused(),
                                 .music = session_.music_position(),
                                 .refresh_hz = meter_.measured_hz(),
                                 .refresh_timed = !meter_.waits_for_refresh().value_or(true)});
}

bool Viewer::in_timeline_band(const PointerEvent& at) const {
  return at.y >= k_timeline_band_top && at.y < TextScreen::k_height && at.x >= 0 &&
         at.x < TextScreen::k_width;
}

bool Viewer::timeline_shown() const {
  if (!timeline_ || !pointer_) return false;
  if (dragging_) return true;
  // Over the inspector the pointer reads what it is over: the timeline comes only when it goes to the bottom.
  if (controls_.inspector_shown() && !in_timeline_band(*pointer_)) return false;
  return steady_ns() - pointer_moved_ns_ < k_timeline_linger_ns;
}

bool Viewer::pointer_wanted() const {
  return timeline_shown() ||
         (controls_.inspector_shown() && pointer_ && steady_ns() - pointer_moved_ns_ < k_timeline_linger_ns);
}

bool Viewer::update_inspector() {
  if (!on_screen_ || machine_frame_ != on_screen_->number) return false;
  // Without a texture for it (a renderer that cannot make one that large) the window keeps the frame.
  if (inspector_.draw(session_, on_screen_->number, on_screen_->frame) &&
      !window_->set_inspector(inspector_.picture()))
    window_->set_picture(on_screen_->frame);
  return true;
}

bool Viewer::inspector_on_screen() {
  // Playing, the machine's frame is the newest one made.
  if (!controls_.paused() && !frames_.empty()) show(frames_.size() - 1);
  if (update_inspector()) return true;
  // Paused on a frame the machine has passed (one made ahead before the pause, a frame on among those): a
  // seek puts the machine back there, and the very same frame comes again.
  session_.request_seek(on_screen_->number);
  return false;
}

void Viewer::add_inspector(Overlay& o) const {
  // The hover reads video memory: only while the machine is at the frame the inspector was drawn for.
  if (!pointer_ || !on_screen_ || inspector_.frame() != on_screen_->number ||
      machine_frame_ != inspector_.frame())
    return;
  if (timeline_shown()) return;  // the bottom is the timeline's
  const std::optional<PicturePoint> at = window_->picture_point(pointer_->window_x, pointer_->window_y);
  if (!at) return;
  if (const std::optional<InspectorHover> hover =
          inspector_.hover(session_.machine(), on_screen_->frame, at->x, at->y))
    o.bottom_line = hover->text;
}

uint64_t Viewer::timeline_frame_at(int x) const {
  return timeline_->frame_at(x - k_timeline_left, k_timeline_width);
}

std::optional<TimelineOverlay> Viewer::timeline_overlay(const ShownFrame& shown) const {
  if (!timeline_shown()) return std::nullopt;
  TimelineOverlay t;
  for (const TimelineStep& step : timeline_->steps())
    t.ticks.push_back(timeline_->x_of(step.first_frame, k_timeline_width));
  t.played = timeline_->x_of(shown.number, k_timeline_width);
  t.label = timeline_->time_label(shown.number);
  const PointerEvent& at = *pointer_;
  if (at.y >= k_timeline_band_top && at.y < TextScreen::k_height && at.x >= k_timeline_left &&
      at.x < k_timeline_left + k_timeline_width) {
    const int step = timeline_->step_at(timeline_frame_at(at.x));
    t.hover = std::to_string(step) + " " + std::string(show_step_name(step));
    t.hover_x = at.x - k_timeline_left;
  }
  return t;
}

Overlay Viewer::overlay(const ShownFrame* shown) const {
  Overlay o;
  if (controls_.info_shown() && shown) o.top_line = info_line(*shown);
  if (controls_.paused() && !controls_.info_shown()) o.top_line = "PAUSED";
  if (controls_.help_shown()) {
    o.box.emplace_back("Keys");
    o.box.emplace_back("");
    for (const ControlKey& k : k_control_keys) {
      std::string line(k.keys);
      line.resize(21, ' ');
      o.box.push_back(line + std::string(k.action));
    }
  }
  if (shown) o.timeline = timeline_overlay(*shown);
  if (controls_.inspector_shown()) add_inspector(o);
  return o;
}

void Viewer::present_frame(const ShownFrame& shown) {
  window_->set_overlay(overlay(&shown));
  window_->show_pointer(pointer_wanted());
  const int64_t before = steady_ns();
  window_->present();
  const int64_t after = steady_ns();
  meter_.on_present(after, after - before);
  last_present_ns_ = after;
}

void Viewer::collect_screenshots(bool wait) {
  for (auto it = screenshots_.begin(); it != screenshots_.end();) {
    if (wait || it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      std::fprintf(err_, "zorvante: %s\n", it->get().c_str());
      std::fflush(err_);
      it = screenshots_.erase(it);
    } else {
      ++it;
    }
  }
}

void Viewer::take_screenshot(const ShownFrame& shown) {
  auto image = std::make_shared<IndexedImage>();
  frame_to_image(shown.frame, *image);
  // With the inspector open, its picture as shown too.
  std::shared_ptr<const RgbaImage> inspector;
  if (controls_.inspector_shown() && inspector_.frame() == shown.number)
    inspector = std::make_shared<const RgbaImage>(inspector_.picture());
  const std::filesystem::path dir = config_.screenshot_dir;
  const uint64_t number = shown.number;
  // As shown: each pixel 5 wide and 6 tall at 4:3 (1600x1200), 5 by 5 with square pixels.
  const int ky = window_->aspect() == Aspect::four_three ? 6 : 5;
  screenshots_.push_back(std::async(std::launch::async, [dir, number, image, inspector, ky]() -> std::string {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path native = dir / screenshot_name(number, "");
    const std::filesystem::path scaled = dir / screenshot_name(number, ky == 6 ? "_1600x1200" : "_1600x1000");
    const std::filesystem::path inspected = dir / screenshot_name(number, "_inspector");
    // The scaled file last: once it is there, the others are complete.
    std::optional<std::string> failure;
    if (inspector)
      failure = write_rgba_png(inspected, inspector->width, inspector->height, inspector->pixels.data());
    if (!failure) failure = write_indexed_png(native, *image);
    if (!failure) failure = write_scaled_png(scaled, *image, 5, ky);
    if (failure) {
      std::filesystem::remove(inspected, ec);
      std::filesystem::remove(native, ec);
      std::filesystem::remove(scaled, ec);
      return "screenshot not written: " + *failure;
    }
    return "screenshot of frame " + std::to_string(number) + ": " + native.string() +
           (inspector ? ", " + inspected.string() : "") + " and " + scaled.string();
  }));
}

uint64_t Viewer::newest_frame() const {
  if (!frames_.empty()) return frames_.back()->number;
  return on_screen_ ? on_screen_->number : 0;
}

void Viewer::show(std::size_t index) {
  // Everything older than the frame shown is done with.
  for (std::size_t i = 0; i < index; ++i) spare_frames_.push_back(std::move(frames_[i]));
  if (on_screen_) spare_frames_.push_back(std::move(on_screen_));
  on_screen_ = std::move(frames_[index]);
  frames_.erase(frames_.begin(), frames_.begin() + std::ptrdiff_t(index) + 1);
  // The inspector is drawn in its place before the present (update_inspector).
  if (!controls_.inspector_shown()) window_->set_picture(on_screen_->frame);
}

void Viewer::resume() {
  const int64_t now = steady_ns();
  if (audio_ && on_screen_) {
    // Frames stepped through while paused took their sound with them: resume where the picture is.
    audio_->discard_until_ns(on_screen_->frame.time_ns - session_.first_frame_ns());
    audio_->set_paused(false);
  }
  if (on_screen_) clock_.start(on_screen_->frame.time_ns, now);
  stats_.break_off();
}

void Viewer::on_seek() {
  for (auto& f : frames_) spare_frames_.push_back(std::move(f));
  frames_.clear();
  seeked_ = true;
  machine_frame_.reset();
  inspector_.forget();
  if (const std::optional<uint64_t> first = session_.first_shown_frame()) controls_.seeked_to(*first);
  // The sound starts anew with the seek's, faded in as after a pause; the clock with its first frame.
  if (audio_) audio_->restart();
  stats_.break_off();
}

bool Viewer::go_to(const GoTo& to) {
  if (to.step) {
    session_.request_seek(StartAt{*to.step, 0});
    return false;
  }
  const uint64_t frame = *to.frame;
  // A frame made already, ahead of the one on the screen: shown at once.
  for (std::size_t i = 0; i < frames_.size(); ++i)
    if (frames_[i]->number == frame) {
      show(i);
      if (!controls_.paused()) clock_.start(on_screen_->frame.time_ns, steady_ns());
      return true;
    }
  // Paused, the next frame is the emulation's next: it runs on to it, and the window holds there.
  if (controls_.paused() && on_screen_ && frame == newest_frame() + 1) return false;
  session_.request_seek(frame);
  return false;
}

bool Viewer::act_on(const KeyPress& press, uint64_t refresh) {
  KeyScript& script = session_.key_script();
  if (press.name == "Escape") {
    if (press.release) {
      script.key_up(refresh, Keyboard::k_esc_make);
    } else {
      script.key_down(refresh, Keyboard::k_esc_make);
      if (controls_.paused()) {
        controls_.press(Control::pause, {});
        resume();
      }
    }
    return true;
  }
  const std::optional<Control> control = control_for_key(press.name, controls_.paused());
  if (!control || !on_screen_) return true;
  switch (*control) {
    case Control::screenshot:
      // With the inspector open the screenshot has its picture too, of the frame on the screen.
      if (controls_.inspector_shown() && !inspector_on_screen()) {
        pending_.push_front(press);
        return false;
      }
      take_screenshot(*on_screen_);
      return true;
    case Control::aspect:
      window_->set_aspect(window_->aspect() == Aspect::four_three ? Aspect::square : Aspect::four_three);
      return true;
    case Control::fullscreen:
      window_->toggle_fullscreen();
      return true;
    default:
      break;
  }
  const bool was_paused = controls_.paused();
  const std::optional<GoTo> to = controls_.press(*control, session_.position_of(on_screen_->number));
  if (was_paused && !controls_.paused()) resume();
  if (*control == Control::inspector && !controls_.inspector_shown()) {
    inspector_.forget();
    window_->set_picture(on_screen_->frame);
  }
  return !to || go_to(*to);
}

void Viewer::on_pointer(const PointerEvent& e) {
  pointer_ = e;
  pointer_moved_ns_ = steady_ns();
  if (!timeline_) return;
  if (e.kind == PointerEvent::Kind::down && in_timeline_band(e)) dragging_ = true;
  if (!dragging_) return;
  // A click and every step of a drag go where the pointer is.
  drag_to_ = timeline_frame_at(e.x);
  if (e.kind == PointerEvent::Kind::up) dragging_ = false;
}

bool Viewer::take_input(uint64_t refresh) {
  WindowEvents events = window_->poll();
  if (events.close) {
    closed_ = true;
    session_.key_script().press_esc(refresh);
    if (controls_.paused()) {
      controls_.press(Control::pause, {});
      resume();
    }
  }
  pending_.insert(pending_.end(), events.inputs.begin(), events.inputs.end());
  while (!pending_.empty()) {
    const WindowInput input = pending_.front();
    pending_.pop_front();
    if (const KeyPress* key = std::get_if<KeyPress>(&input)) {
      if (!act_on(*key, refresh)) return false;
      continue;
    }
    on_pointer(std::get<PointerEvent>(input));
    // Of pointer events that come together only the last one's frame is asked for: at most one seek waits,
    // and the picture follows a drag as fast as seeks go.
    if (drag_to_ && (pending_.empty() || !std::holds_alternative<PointerEvent>(pending_.front()))) {
      const uint64_t frame = *std::exchange(drag_to_, std::nullopt);
      controls_.seeked_to(frame);
      if (!go_to(GoTo{.frame = frame})) return false;
    }
  }
  return true;
}

void Viewer::hold_paused() {
  // A screenshot taken while paused is said as soon as its files are written, not at the next frame.
  collect_screenshots(false);
  const int64_t now = steady_ns();
  if (!clock_.held()) {
    clock_.hold(now);
    if (audio_) audio_->set_paused(true);
  }
  if (on_screen_) {
    window_->set_overlay(overlay(on_screen_.get()));
    window_->show_pointer(pointer_wanted());
    window_->present();
  }
  if (!window_->vsync() || meter_.waits_for_refresh() == false)
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void Viewer::on_shown(uint64_t number, const VgaFrame& frame) {
  machine_frame_ = number;
  collect_screenshots(false);
  std::unique_ptr<ShownFrame> copy;
  if (!spare_frames_.empty()) {
    copy = std::move(spare_frames_.back());
    spare_frames_.pop_back();
  } else {
    copy = std::make_unique<ShownFrame>();
  }
  copy->number = number;
  copy->frame = frame;
  frames_.push_back(std::move(copy));
  while (frames_.size() > k_kept_frames) {
    spare_frames_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  // The timeline, as soon as the run's length and its steps are known (the front end asks for the survey).
  if (!timeline_) timeline_ = session_.timeline();
  // The first frame, and a seek's: on the screen at once, paused or not, the clock from there.
  if (!on_screen_ || seeked_) {
    seeked_ = false;
    show(frames_.size() - 1);
    clock_.start(frame.time_ns, steady_ns());
  }

  for (;;) {
    if (controls_.paused()) {
      // One press, one frame: the show runs on until the frame a press asked for has come, and that frame
      // is on the screen before the next key is read.
      if (!controls_.holds_at(number)) return;
      if (!controls_.holds_at(on_screen_->number))
        for (std::size_t i = 0; i < frames_.size(); ++i)
          if (controls_.holds_at(frames_[i]->number)) {
            show(i);
            break;
          }
    }
    if (!take_input(frame.number)) return;
    if (closed_ || session_.stop_requested()) return;
    if (controls_.paused()) {
      if (controls_.inspector_shown() && !inspector_on_screen()) return;
      hold_paused();
      continue;
    }
    clock_.release(steady_ns());
    const int64_t now = steady_ns();
    const int64_t newest = frames_.empty() ? on_screen_->frame.time_ns : frames_.back()->frame.time_ns;
    if (audio_) {
      const int64_t queued = audio_->queued_ns();
      if (!controls_.inspector_shown()) {
        if (queued < DeviceAudio::k_target_ns) return;
      } else if (newest < clock_.at(now) + DeviceAudio::k_target_ns ||
                 queued < (audio_->waiting() ? DeviceAudio::k_target_ns : DeviceAudio::k_target_ns / 2)) {
        // The inspector shows the newest frame: made at the clock's even pace, the sound's queue ahead of
        // it, and not in the bursts in which the device's callbacks take the sound; but never so few that
        // the device, whose clock this follows, waits for more before it plays.
        return;
      }
    } else {
      if (newest < clock_.at(now) - k_stall_ns) clock_.start(newest, now);
      if (newest < clock_.at(now) + k_lead_ns) return;
    }
    // A refresh: on a display that does not make presents wait, the host clock spaces them.
    const int64_t period = refresh_period_ns();
    if (meter_.waits_for_refresh() == false) sleep_until_ns(last_present_ns_ + period);
    const int64_t at = steady_ns();
    if (audio_) clock_.follow(session_.first_frame_ns() + audio_->heard_ns(), at);
    // The frame is chosen for the moment the refresh lands, one period after the last one, not for the
    // moment the choice is made: the emulation's uneven turns then make no uneven steps.
    const int64_t refresh_at =
        at < last_present_ns_ + 2 * period ? std::max(at, last_present_ns_ + period) : at;
    const int64_t clock_now = clock_.at(refresh_at);
    if (controls_.inspector_shown()) {
      // The inspector can only be drawn while the machine is at the frame: the newest one, which leads the
      // clock by what the emulation runs ahead (the sound's queue, or a frame in a silent run). Frames made
      // ahead and passed over are never drawn.
      inspector_on_screen();
    } else if (!frames_.empty() && frames_.front()->frame.time_ns <= clock_now) {
      std::vector<int64_t> times;
      times.reserve(frames_.size());
      for (const auto& f : frames_) times.push_back(f->frame.time_ns);
      show(frame_at(times, clock_now));
    }
    present_frame(*on_screen_);
    if (config_.pacing_stats)
      stats_.record(last_present_ns_, on_screen_->number, clock_now - on_screen_->frame.time_ns);
  }
}

std::string Viewer::pacing_report() const {
  return config_.pacing_stats ? stats_.report() : std::string();
}

}  // namespace zorvante
