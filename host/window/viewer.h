#pragma once
// The live front end over a Session: the window from the sound-setup question to the exit message, the keys
// (pause, one frame on, screenshots, the info line, the key list, the aspect), and the pacing of the picture
// against the sound or the host clock.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/options/options.h"
#include "host/window/pacing.h"
#include "host/window/window.h"
#include "session/session.h"
#include "session/text_screen.h"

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

  // Opens the window; throws std::runtime_error when it cannot. Lines for the terminal go to `err`.
  Viewer(Session& session, const ViewerConfig& config, const ConsoleFont& font, std::FILE* err);
  // The run the window shows from now on: a restart at another step (Page Down, Page Up).
  void set_session(Session& session);
  // The step a step key asked to restart at; the session it was pressed in has been asked to stop.
  std::optional<int> take_restart() { return std::exchange(restart_step_, std::nullopt); }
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
  void handle(const WindowEvents& events, uint64_t refresh);
  void request_restart(int step);
  void present_frame(const ShownFrame& shown);
  void present_text();
  void hold_paused();
  void take_screenshot(const ShownFrame& shown);
  void collect_screenshots(bool wait);
  Overlay overlay(const ShownFrame* shown) const;
  std::string info_line(const ShownFrame& shown) const;
  int64_t refresh_period_ns() const;

  Session* session_;
  ViewerConfig config_;
  const ConsoleFont& font_;
  std::FILE* err_;
  std::unique_ptr<Window> window_;
  DeviceAudio* audio_ = nullptr;

  // The last few frames, oldest first, and the one on the screen.
  std::deque<std::unique_ptr<ShownFrame>> frames_;
  std::vector<std::unique_ptr<ShownFrame>> spare_frames_;
  std::unique_ptr<ShownFrame> on_screen_;

  ShowClock clock_;
  RefreshMeter meter_;
  PacingStats stats_;
  int64_t last_present_ns_ = 0;
  bool paused_ = false;
  bool step_requested_ = false;
  bool closed_ = false;
  bool fresh_session_ = false;
  std::optional<int> restart_step_;
  bool show_help_ = false;
  bool show_info_ = false;
  TextScreen text_;
  std::vector<std::future<std::string>> screenshots_;
};

}  // namespace zorvante
