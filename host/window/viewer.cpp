#include "host/window/viewer.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <system_error>
#include <thread>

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
    : session_(&session),
      config_(config),
      font_(font),
      err_(err),
      window_(std::make_unique<Window>(config.scaling, config.aspect, config.fullscreen, font)) {}

void Viewer::set_session(Session& session) {
  session_ = &session;
  for (auto& f : frames_) spare_frames_.push_back(std::move(f));
  frames_.clear();
  clock_ = ShowClock{};
  stats_.break_off();
  fresh_session_ = true;
}

void Viewer::request_restart(int step) {
  restart_step_ = step;
  session_->request_stop();
}

Viewer::~Viewer() {
  collect_screenshots(true);
}

int64_t Viewer::refresh_period_ns() const {
  if (const double measured = meter_.measured_hz(); measured > 0) return int64_t(1e9 / measured);
  const int hz = window_->reported_refresh_hz();
  return 1'000'000'000 / (hz > 0 ? hz : k_assumed_refresh_hz);
}

void Viewer::present_text() {
  draw_text_screen(session_->machine().console(), font_,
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
  for (const KeyPress& p : events.presses) {
    // The front end keeps its own keys; every other key is typed on the PC's keyboard.
    if (p.key == HostKey::help) {
      show_help_ = !show_help_;
    } else if (p.key == HostKey::aspect) {
      window_->set_aspect(window_->aspect() == Aspect::four_three ? Aspect::square : Aspect::four_three);
    } else if (p.bios_key != 0 && !typed) {
      typed = p.bios_key;
    }
  }
  present_text();
  return typed;
}

void Viewer::hold_exit_screen() {
  if (closed_) return;
  show_help_ = show_info_ = false;
  const int64_t until = steady_ns() + k_exit_hold_ns;
  while (steady_ns() < until) {
    const WindowEvents events = window_->poll();
    // A stop signal ends the hold at once, as it ends the show.
    if (events.close || !events.presses.empty() || session_->stop_requested()) return;
    present_text();
    if (!window_->vsync()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

std::string Viewer::info_line(const ShownFrame& shown) const {
  // Show time: frames are consecutive refreshes from frame 0.
  constexpr int64_t k_refresh_ns_num = Vga::k_line_ns_num * Vga::k_lines_per_frame;
  const int64_t t_ms = int64_t(shown.number) * k_refresh_ns_num / Vga::k_line_ns_den / 1'000'000;
  char buf[200];
  const int step = session_->current_step();
  int n = std::snprintf(buf, sizeof buf, "step %d %s  frame %" PRIu64 "  %d:%02d.%02d", step,
                        step >= 1 ? std::string(show_step_name(step)).c_str() : "", shown.number,
                        int(t_ms / 60'000), int(t_ms / 1000 % 60), int(t_ms / 10 % 100));
  const MusicPosition m = session_->music_position();
  if (m.playing)
    n += std::snprintf(buf + n, sizeof buf - std::size_t(n), "  song %02d:%02d %d/%dbpm  %d voices", m.order,
                       std::max(m.row, 0), m.speed, m.bpm, m.voices_sounding);
  else
    n += std::snprintf(buf + n, sizeof buf - std::size_t(n), "  no music");
  const double hz = meter_.measured_hz();
  if (hz > 0)
    std::snprintf(buf + n, sizeof buf - std::size_t(n), "  %.1f Hz%s", hz,
                  meter_.waits_for_refresh().value_or(true) ? "" : " (timed)");
  std::string line = buf;
  if (paused_) line = "PAUSED  " + line;
  return line;
}

Overlay Viewer::overlay(const ShownFrame* shown) const {
  Overlay o;
  if (show_info_ && shown) o.top_line = info_line(*shown);
  if (paused_ && !show_info_) o.top_line = "PAUSED";
  if (show_help_) {
    o.box.emplace_back("Keys");
    o.box.emplace_back("");
    for (const WindowKey& k : k_window_keys) {
      std::string line(k.keys);
      line.resize(21, ' ');
      o.box.push_back(line + std::string(k.action));
    }
  }
  return o;
}

void Viewer::present_frame(const ShownFrame& shown) {
  window_->set_overlay(overlay(&shown));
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
  const std::filesystem::path dir = config_.screenshot_dir;
  const uint64_t number = shown.number;
  // As shown: each pixel 5 wide and 6 tall at 4:3 (1600x1200), 5 by 5 with square pixels.
  const int ky = window_->aspect() == Aspect::four_three ? 6 : 5;
  screenshots_.push_back(std::async(std::launch::async, [dir, number, image, ky]() -> std::string {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path native = dir / screenshot_name(number, "");
    const std::filesystem::path scaled = dir / screenshot_name(number, ky == 6 ? "_1600x1200" : "_1600x1000");
    std::optional<std::string> failure = write_indexed_png(native, *image);
    if (!failure) failure = write_scaled_png(scaled, *image, 5, ky);
    if (failure) {
      std::filesystem::remove(native, ec);
      std::filesystem::remove(scaled, ec);
      return "screenshot not written: " + *failure;
    }
    return "screenshot of frame " + std::to_string(number) + ": " + native.string() + " and " +
           scaled.string();
  }));
}

void Viewer::handle(const WindowEvents& events, uint64_t refresh) {
  KeyScript& script = session_->key_script();
  const auto resume = [&] {
    if (!paused_) return;
    paused_ = false;
    const int64_t now = steady_ns();
    if (audio_ && on_screen_) {
      // Frames stepped through while paused took their sound with them: resume where the picture is.
      audio_->discard_until_ns(on_screen_->frame.time_ns - session_->first_frame_ns());
      audio_->set_paused(false);
    }
    if (on_screen_) clock_.start(on_screen_->frame.time_ns, now);
    stats_.break_off();
  };
  if (events.close) {
    closed_ = true;
    script.press_esc(refresh);
    resume();
  }
  for (const KeyPress& p : events.presses) switch (p.key) {
      case HostKey::escape:
        script.key_down(refresh, Keyboard::k_esc_make);
        resume();
        break;
      case HostKey::help:
        show_help_ = !show_help_;
        break;
      case HostKey::info:
        show_info_ = !show_info_;
        break;
      case HostKey::pause:
        if (paused_)
          resume();
        else
          paused_ = true;
        break;
      case HostKey::step:
        if (paused_) step_requested_ = true;
        break;
      case HostKey::screenshot:
        if (on_screen_) take_screenshot(*on_screen_);
        break;
      case HostKey::aspect:
        window_->set_aspect(window_->aspect() == Aspect::four_three ? Aspect::square : Aspect::four_three);
        break;
      case HostKey::next_step:
        // Presses that come before the restart has begun count on from the step already chosen.
        if (restart_step_) {
          if (*restart_step_ < k_last_step) request_restart(*restart_step_ + 1);
        } else if (const std::optional<int> step = session_->next_step()) {
          request_restart(*step);
        }
        break;
      case HostKey::back_step:
        if (restart_step_)
          request_restart(std::max(k_startup_step, *restart_step_ - 1));
        else
          request_restart(session_->step_back(on_screen_ ? on_screen_->number : 0));
        break;
      case HostKey::other:
        break;
    }
  if (events.esc_up) script.key_up(refresh, Keyboard::k_esc_make);
}

void Viewer::hold_paused() {
  const int64_t now = steady_ns();
  if (!clock_.held()) {
    clock_.hold(now);
    if (audio_) audio_->set_paused(true);
  }
  if (on_screen_) {
    window_->set_overlay(overlay(on_screen_.get()));
    window_->present();
  }
  if (!window_->vsync() || meter_.waits_for_refresh() == false)
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void Viewer::on_shown(uint64_t number, const VgaFrame& frame) {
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
  if (!clock_.started()) clock_.start(frame.time_ns, steady_ns());

  const auto show = [&](std::size_t index) {
    // Everything older than the frame shown is done with.
    for (std::size_t i = 0; i < index; ++i) spare_frames_.push_back(std::move(frames_[i]));
    if (on_screen_) spare_frames_.push_back(std::move(on_screen_));
    on_screen_ = std::move(frames_[index]);
    frames_.erase(frames_.begin(), frames_.begin() + std::ptrdiff_t(index) + 1);
    window_->set_picture(on_screen_->frame);
  };

  // The first frame of a restarted run replaces the old run's picture at once, paused or not.
  if (fresh_session_) {
    fresh_session_ = false;
    show(0);
  }

  for (;;) {
    handle(window_->poll(), frame.number);
    if (closed_ || session_->stop_requested()) return;
    if (paused_) {
      if (step_requested_) {
        step_requested_ = false;
        // One frame on: the next one kept, or the emulation makes it.
        if (frames_.empty()) return;
        show(0);
      }
      hold_paused();
      continue;
    }
    clock_.release(steady_ns());
    const int64_t now = steady_ns();
    if (audio_) {
      if (audio_->queued_ns() < DeviceAudio::k_target_ns) return;
    } else {
      const int64_t newest = frames_.empty() ? on_screen_->frame.time_ns : frames_.back()->frame.time_ns;
      if (newest < clock_.at(now) - k_stall_ns) clock_.start(newest, now);
      if (newest < clock_.at(now) + k_lead_ns) return;
    }
    // A refresh: on a display that does not make presents wait, the host clock spaces them.
    const int64_t period = refresh_period_ns();
    if (meter_.waits_for_refresh() == false) sleep_until_ns(last_present_ns_ + period);
    const int64_t at = steady_ns();
    if (audio_) clock_.follow(session_->first_frame_ns() + audio_->heard_ns(), at);
    // The frame is chosen for the moment the refresh lands, one period after the last one, not for the
    // moment the choice is made: the emulation's uneven turns then make no uneven steps.
    const int64_t refresh_at =
        at < last_present_ns_ + 2 * period ? std::max(at, last_present_ns_ + period) : at;
    const int64_t clock_now = clock_.at(refresh_at);
    if (!frames_.empty() && frames_.front()->frame.time_ns <= clock_now) {
      std::vector<int64_t> times;
      times.reserve(frames_.size());
      for (const auto& f : frames_) times.push_back(f->frame.time_ns);
      show(frame_at(times, clock_now));
    }
    if (!on_screen_) show(0);
    present_frame(*on_screen_);
    if (config_.pacing_stats)
      stats_.record(last_present_ns_, on_screen_->number, clock_now - on_screen_->frame.time_ns);
  }
}

std::string Viewer::pacing_report() const {
  return config_.pacing_stats ? stats_.report() : std::string();
}

}  // namespace zorvante
