#pragma once
// The live front end over a Session: the window from the sound-setup question to the exit message, the
// viewer's controls (session/controls.h: pause, frame on and back, seeks by time and by step, screenshots,
// the info line, the key list, the aspect, the inspector), the timeline along the bottom, and the pacing of
// the picture against the sound or the host clock.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/options/options.h"
#include "host/window/pacing.h"
#include "host/window/window.h"
#include "session/controls.h"
#include "session/inspector.h"
#include "session/inspector_view.h"
#include "session/session.h"
#include "session/text_screen.h"
#include "session/timeline.h"

namespace zorvante {

class DeviceAudio;

struct ViewerConfig {
  Scaling scaling = Scaling::sharp;
  Aspect aspect = Aspect::four_three;
  bool fullscreen = false;
  std::filesystem::path screenshot_dir = ".";
  bool pacing_stats = false;
};

class Viewer {
 public:
  // How long the exit message stays when no key is pressed.
  static constexpr int64_t k_exit_hold_ns = 5'000'000'000;
  // Without a sound device the emulation runs this far ahead of the clock.
  static constexpr int64_t k_lead_ns = 15'000'000;
  // Falling further behind than this (a window drag, a suspended laptop) restarts the clock from now.
  static constexpr int64_t k_stall_ns = 250'000'000;
  // The timeline shows while the pointer moves, and this long after it stops.
  static constexpr int64_t k_timeline_linger_ns = 2'000'000'000;

  // Opens the window; throws std::runtime_error when it cannot. Lines for the terminal go to `err`.
  Viewer(Session& session, const ViewerConfig& config, const ConsoleFont& font, std::FILE* err);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The sound device the picture follows (null: the host clock).
  void set_audio(DeviceAudio* audio) { audio_ = audio; }

  // While the program waits for the sound-setup key: draws the text screen, handles the window, and returns
  // a key typed in it. Throws ProgramTerminated{0} when the window is closed.
  std::optional<uint16_t> prompt_key();
  // The front end's turn at every shown frame (Session::set_on_shown).
  void on_shown(uint64_t number, const VgaFrame& frame);
  // The first frame after a seek is coming (Session::set_on_seek): the frames kept and the sound queued
  // belong to the showing before.
  void on_seek();
  // After the run: the text screen with the exit message, until a key, the close button, a stop signal or
  // k_exit_hold_ns.
  void hold_exit_screen();
  // The pacing report, when asked for.
  std::string pacing_report() const;

 private:
  struct ShownFrame {
    uint64_t number = 0;
    VgaFrame frame;
  };
  // Reads the window's events and carries out the keys and the pointer in order; false when one of them
  // needs the show to run on first (a seek, a frame not made yet): the rest wait for the next turn.
  bool take_input(uint64_t refresh);
  bool act_on(const KeyPress& press, uint64_t refresh);
  void on_pointer(const PointerEvent& event);
  // Goes to a frame or a step: at once to a frame made already, by running on to the next one, or by a seek.
  bool go_to(const GoTo& to);
  void resume();
  void show(std::size_t index);
  void present_frame(const ShownFrame& shown);
  void present_text();
  void hold_paused();
  void take_screenshot(const ShownFrame& shown);
  void collect_screenshots(bool wait);
  Overlay overlay(const ShownFrame* shown) const;
  std::optional<TimelineOverlay> timeline_overlay(const ShownFrame& shown) const;
  // The inspector (I) in place of the picture: gathered and drawn for the frame on the screen, which is the
  // frame the machine is at (false when it is not: the inspector cannot be drawn for it).
  bool update_inspector();
  // Puts the machine's frame on the screen with its inspector: playing, the newest frame; paused, the frame
  // there, by a seek when the machine has passed it (false: the show has to run first).
  bool inspector_on_screen();
  // What the pointer is over in the inspector, along the bottom.
  void add_inspector(Overlay& overlay) const;
  // The pointer is shown (in full screen) while it has something to point at: the timeline, the inspector.
  bool pointer_wanted() const;
  std::string info_line(const ShownFrame& shown) const;
  int64_t refresh_period_ns() const;
  uint64_t newest_frame() const;
  // The frame under dot `x` of the overlay.
  uint64_t timeline_frame_at(int x) const;
  bool timeline_shown() const;
  bool in_timeline_band(const PointerEvent& at) const;

  Session& session_;
  ViewerConfig config_;
  const ConsoleFont& font_;
  std::FILE* err_;
  std::unique_ptr<Window> window_;
  DeviceAudio* audio_ = nullptr;
  ViewerControls controls_;

  // The frames made ahead of the one on the screen, oldest first, and the one on the screen.
  std::deque<std::unique_ptr<ShownFrame>> frames_;
  std::vector<std::unique_ptr<ShownFrame>> spare_frames_;
  std::unique_ptr<ShownFrame> on_screen_;
  bool seeked_ = false;  // the next frame is a seek's first: shown at once
  // Keys and pointer events read but not carried out yet: they wait for the frames an earlier one asked for.
  std::deque<WindowInput> pending_;

  // The timeline, once the survey knows the run's length and its steps.
  std::optional<Timeline> timeline_;
  std::optional<PointerEvent> pointer_;  // where the pointer was last, in the overlay's dots
  int64_t pointer_moved_ns_ = 0;
  bool dragging_ = false;
  std::optional<uint64_t> drag_to_;  // the frame a click or a drag asks for

  // The frame the machine is at: the latest on_shown's (nullopt from a seek until its first frame comes).
  std::optional<uint64_t> machine_frame_;
  // The inspector of the frame drawn last, as gathered and drawn and put on the window.
  InspectorPicture inspector_;

  ShowClock clock_;
  RefreshMeter meter_;
  PacingStats stats_;
  int64_t last_present_ns_ = 0;
  bool closed_ = false;
  TextScreen text_;
  std::vector<std::future<std::string>> screenshots_;
};

}  // namespace zorvante
