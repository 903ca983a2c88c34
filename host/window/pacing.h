#pragma once
// How the window meets the display: at each refresh of the screen it shows the frame that is on the emulated
// screen at that instant by the show's clock (the sound being heard, or the host clock in a silent run). A
// screen of 70 Hz or more so shows every frame; a 60 Hz screen leaves out one frame in seven, evenly. The
// statistics say how evenly that went.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zorvante {

// The show's clock on the host: virtual time (the frames' time_ns) as a function of the host's steady clock.
// It runs from an anchor at the host's rate; a sound clock, when there is one, pulls it along gently, so the
// picture follows the sound without taking on the jumps of the device's callbacks.
class ShowClock {
 public:
  // Further apart than this, the clock jumps to the sound instead of drifting to it.
  static constexpr int64_t k_snap_ns = 40'000'000;

  bool started() const { return started_; }
  void start(int64_t virtual_ns, int64_t host_ns);
  int64_t at(int64_t host_ns) const;
  // Moves the clock a sixteenth of the way toward `virtual_ns` at `host_ns` (all the way when far off).
  void follow(int64_t virtual_ns, int64_t host_ns);
  // Stops and restarts the clock (pause): no virtual time passes in between.
  void hold(int64_t host_ns);
  void release(int64_t host_ns);
  bool held() const { return held_; }

 private:
  bool started_ = false;
  bool held_ = false;
  int64_t anchor_virtual_ns_ = 0;
  int64_t anchor_host_ns_ = 0;
};

// The refresh's frame: the index of the newest of `times` (rising) at or before `clock_ns`; the first one
// when none has come yet.
std::size_t frame_at(const std::vector<int64_t>& times, int64_t clock_ns);

// What happened at each refresh the window presented during the show.
class PacingStats {
 public:
  // A present at `host_ns` showing frame `number`, which became due `lateness_ns` before (by the clock).
  void record(int64_t host_ns, uint64_t number, int64_t lateness_ns);
  // A pause: the next refresh starts afresh, its interval and the frames stepped through not counted.
  void break_off() { last_number_.reset(); }
  // A few lines: refreshes and their rate, frames shown, left out (and whether ever two in a row) and
  // repeated, the spread of the present intervals and how late frames came up.
  std::string report() const;

  uint64_t refreshes() const { return refreshes_; }
  uint64_t frames_left_out() const { return left_out_; }
  uint64_t double_drops() const { return double_drops_; }
  // Refreshes between consecutive left-out frames: 6 or 7 on a 60 Hz screen showing 70 Hz.
  const std::vector<uint64_t>& drop_spacing() const { return drop_spacing_; }

 private:
  uint64_t refreshes_ = 0;
  uint64_t new_frames_ = 0;
  uint64_t left_out_ = 0;
  uint64_t repeats_ = 0;
  uint64_t double_drops_ = 0;
  std::optional<uint64_t> last_number_;
  int64_t first_host_ns_ = 0;
  int64_t last_host_ns_ = 0;
  int64_t paused_ns_ = 0;  // between refreshes that a pause broke off
  uint64_t last_drop_refresh_ = 0;
  std::vector<uint64_t> drop_spacing_;
  std::vector<int64_t> intervals_ns_;
  std::vector<int64_t> lateness_ns_;
};

// The display's refresh rate, measured from the intervals between presents that waited for it.
class RefreshMeter {
 public:
  void on_present(int64_t host_ns, int64_t present_took_ns);
  // The median interval as a rate; 0 until enough presents.
  double measured_hz() const;
  // Whether presents wait for the display (checked over the first presents).
  std::optional<bool> waits_for_refresh() const;

 private:
  std::deque<int64_t> intervals_ns_;
  int64_t last_host_ns_ = 0;
  int presents_ = 0;
  int64_t waited_ns_ = 0;
};

}  // namespace zorvante
