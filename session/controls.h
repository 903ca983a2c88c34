#pragma once
// The viewer's controls, the same in every front end: the key map and its help text, what each control does
// to where the show is (pause, frame on and back, seeks by time and by step), and the info line. A front end
// names the key it read (its own names or the browser's) and carries out the action it gets back; how it
// presents, paces and holds a paused picture is its own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "session/music_position.h"
#include "session/start_at.h"

namespace zorvante {

enum class Control : uint8_t {
  pause,       // P, Pause: pause and resume
  frame_on,    // Right, '.' while paused: one frame on
  frame_back,  // Left, ',' while paused: one frame back
  seek_on,     // Right while playing: 5 s on
  seek_back,   // Left while playing: 5 s back
  step_on,     // Page Down: the next step
  step_back,   // Page Up: this step from its start, or the one before within its first second
  title,       // Home: the title
  credits,     // End: the credits
  screenshot,  // F12
  info,        // Tab: the info line
  aspect,      // A: 4:3 or square pixels
  fullscreen,  // F11 (Alt+Enter in the window)
  help,        // F1: the list of keys
  inspector,   // I: the inspector
};

// One line of the key list: the keys as a person types them and what they do.
struct ControlKey {
  std::string_view keys;
  std::string_view action;
};
// The key list for --help, the window's F1 and the page's help panel, in that order.
extern const std::array<ControlKey, 16> k_control_keys;

// The control a key stands for. `key` is a key's name as SDL or the browser gives it ("Right", "ArrowRight",
// "Page Down", "PageDown", "p", "F12", ...); Right and Left mean a frame while paused and 5 seconds while
// playing. nullopt: not a control (the key goes to the show's PC, as ESC does).
std::optional<Control> control_for_key(std::string_view key, bool paused);

// Where a control asks to go: a frame, or the start of a step (which the front end may not have seen yet).
struct GoTo {
  std::optional<uint64_t> frame;
  std::optional<int> step;
};

// What the front end has to know of where the show is, when a key comes.
struct ShowPosition {
  uint64_t frame = 0;        // the frame on screen
  int step = 0;              // its step (1..13)
  uint64_t first_frame = 0;  // the first frame the run can go to (0, or where it started)
  // The first frame of the step on screen and of the step before it that has frames of its own, where known.
  std::optional<uint64_t> step_first_frame;
  std::optional<int> step_before;
};

class ViewerControls {
 public:
  // The seek of Left and Right while playing.
  static constexpr uint64_t k_seek_frames = 350;  // 5 s of refreshes (4.994 s)
  // Page Up within this long of a step's start goes to the step before.
  static constexpr uint64_t k_step_back_frames = 70;

  bool paused() const { return paused_; }
  bool info_shown() const { return info_; }
  bool help_shown() const { return help_; }
  bool inspector_shown() const { return inspector_; }

  // Carries out a control at `at`; returns where the show is to go, if anywhere. Pause, the info line, the
  // key list and the inspector are kept here; the screenshot, the aspect and full screen are the front end's.
  std::optional<GoTo> press(Control control, const ShowPosition& at);

  // Whether a paused front end holds at shown frame `frame`: it lets the show run on, after a frame on, until
  // that frame is on screen. One press, one frame.
  bool holds_at(uint64_t frame) const { return paused_ && frame >= hold_from_; }
  // A seek showed frame `frame` (a step's start, a point of the timeline): a paused front end holds there,
  // before or after where it held.
  void seeked_to(uint64_t frame) { hold_from_ = frame; }

 private:
  bool paused_ = false;
  uint64_t hold_from_ = 0;  // while paused: the first frame the front end holds at
  bool info_ = false;
  bool help_ = false;
  bool inspector_ = false;
};

// What the info line says, gathered by the front end from its Session.
struct InfoLine {
  uint64_t frame = 0;
  int step = 0;
  bool paused = false;
  MusicPosition music;
  double refresh_hz = 0;       // the display's measured refresh (0: not known)
  bool refresh_timed = false;  // presents are paced by the host clock, not by vsync
};
// "step 9 sky  frame 3771  0:53.80  song 07:12 6/125bpm  4 voices  60.0 Hz", "PAUSED  " first while paused.
std::string info_line_text(const InfoLine& info);

}  // namespace zorvante
