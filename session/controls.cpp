/*
 * Turns key names into viewer controls, controls into a place to go, and the show's state into one
 * line of text. control_for_key takes the paused state because the arrow keys mean different
 * things then, and its result feeds ViewerControls::press. press changes only its own flags and
 * the hold frame; the caller has to carry out the GoTo it returns. That hold frame is what
 * holds_at compares with while paused, so frame steps must move it along with the target.
 */
#include "session/controls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "session/show_step_names.h"

namespace zorvante {

const std::array<ControlKey, 16> k_control_keys = {{
    {"P, Pause", "pause and resume"},
    {"Right, .", "while paused: one frame on; playing: 5 seconds on"},
    {"Left, ,", "while paused: one frame back; playing: 5 seconds back"},
    {"Page Down", "the next step"},
    {"Page Up", "this step from its start (the one before in its first second)"},
    {"Home", "the title"},
    {"End", "the credits"},
    {"F12", "screenshot: 320x200 indexed and as shown at 4:3"},
    {"Tab", "info line: step, frame, time, song, voices, refresh"},
    {"I", "inspector: video memory, palette, music, sound chip"},
    {"A", "aspect: 4:3 or square pixels"},
    {"F11, Alt+Enter", "full screen"},
    {"F1", "this list of keys"},
    {"mouse, touch", "the timeline: a click or a drag goes there"},
    {"ESC", "end the show (or answer the question, as on the PC)"},
    {"SPACE, 0..7, RETURN", "answer the sound-setup question"},
}};

namespace {

// "Page Down", "PageDown" and "pagedown" alike; the browser's "ArrowRight" is SDL's "Right".
std::string key_name(std::string_view key) {
  std::string name;
  // The cast matters: tolower is undefined for negative values, which the bytes of a non-ASCII key
  // name can be where char is signed.
  for (const char c : key)
    if (c != ' ') name += char(std::tolower(static_cast<unsigned char>(c)));
  if (name.starts_with("arrow")) name.erase(0, 5);
  return name;
}

}  // namespace

std::optional<Control> control_for_key(std::string_view key, bool paused) {
  const std::string name = key_name(key);
  if (name == "p" || name == "pause") return Control::pause;
  if (name == "right" || name == ".") return paused ? Control::frame_on : Control::seek_on;
  if (name == "left" || name == ",") return paused ? Control::frame_back : Control::seek_back;
  if (name == "pagedown") return Control::step_on;
  if (name == "pageup") return Control::step_back;
  if (name == "home") return Control::title;
  if (name == "end") return Control::credits;
  if (name == "f12") return Control::screenshot;
  if (name == "tab") return Control::info;
  if (name == "a") return Control::aspect;
  if (name == "f11") return Control::fullscreen;
  if (name == "f1") return Control::help;
  if (name == "i") return Control::inspector;
  return std::nullopt;
}

std::optional<GoTo> ViewerControls::press(Control control, const ShowPosition& at) {
  const auto to_frame = [](uint64_t frame) { return GoTo{.frame = frame}; };
  const auto to_step = [](int step) { return GoTo{.step = step}; };
  switch (control) {
    case Control::pause:
      paused_ = !paused_;
      // Holds at the frame now on screen. On resuming the value does no harm, as holds_at also
      // asks for paused_.
      hold_from_ = at.frame;
      return std::nullopt;
    case Control::frame_on:
      if (!paused_) return std::nullopt;
      // With the hold one frame ahead, holds_at is false for the current frame and true again at
      // the next.
      hold_from_ = at.frame + 1;
      return to_frame(at.frame + 1);
    case Control::frame_back:
      // The bound also keeps the unsigned at.frame - 1 from wrapping at frame 0.
      if (!paused_ || at.frame <= at.first_frame) return std::nullopt;
      hold_from_ = at.frame - 1;
      return to_frame(at.frame - 1);
    case Control::seek_on:
      return to_frame(at.frame + k_seek_frames);
    case Control::seek_back:
      // Compared by adding, since at.frame - k_seek_frames could wrap below zero. With first_frame
      // 100, frame 451 goes to 101 and frame 450 or less to 100.
      return to_frame(at.frame > at.first_frame + k_seek_frames ? at.frame - k_seek_frames : at.first_frame);
    case Control::step_on:
      if (at.step >= k_last_step) return std::nullopt;
      // Steps before k_startup_step count as that step, so from there this goes to the one after
      // it.
      return to_step(std::max(at.step, k_startup_step) + 1);
    case Control::step_back:
      // For a step that starts at frame 1000, frame 1069 still goes to the step before and frame
      // 1070 restarts this one. If either optional is unset, the step restarts.
      if (at.step_first_frame && at.frame < *at.step_first_frame + k_step_back_frames && at.step_before)
        return to_step(*at.step_before);
      return to_step(std::max(at.step, k_startup_step));
    case Control::title:
      return to_step(2);
    case Control::credits:
      return to_step(k_last_step);
    case Control::info:
      info_ = !info_;
      return std::nullopt;
    case Control::help:
      help_ = !help_;
      return std::nullopt;
    case Control::inspector:
      inspector_ = !inspector_;
      return std::nullopt;
    case Control::screenshot:
    case Control::aspect:
    case Control::fullscreen:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string info_line_text(const InfoLine& info) {
  std::string line = info.paused ? "PAUSED  " : "";
  line += "step " + std::to_string(info.step);
  // Outside this range the step shows as a bare number, without a name lookup.
  if (info.step >= k_startup_step && info.step <= k_last_step)
    line += " " + std::string(show_step_name(info.step));
  line += "  frame " + std::to_string(info.frame) + "  " + frame_time_text(info.frame);
  char buf[96];
  const MusicPosition& m = info.music;
  // A negative row is shown as 00.
  if (m.playing)
    std::snprintf(buf, sizeof buf, "  song %02d:%02d %d/%dbpm  %d voices", m.order, std::max(m.row, 0),
                  m.speed, m.bpm, m.voices_sounding);
  else
    std::snprintf(buf, sizeof buf, "  no music");
  line += buf;
  if (info.refresh_hz > 0) {
    std::snprintf(buf, sizeof buf, "  %.1f Hz%s", info.refresh_hz, info.refresh_timed ? " (timed)" : "");
    line += buf;
  }
  return line;
}

}  // namespace zorvante
