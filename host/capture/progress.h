#pragma once
// The progress of a headless run on the terminal: one line, rewritten in place, with the frame, the share of
// the show and the speed as a multiple of real time. Quiet when the error stream is not a terminal.
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zorvante {

// About how many frames a whole show has (it varies a little with the sound mode).
inline constexpr uint64_t k_show_frames_about = 7'180;

class ProgressLine {
 public:
  // `expected_frames`: the frames the run should show. Writes nothing unless `enabled` and `err` is a
  // terminal.
  ProgressLine(std::FILE* err, bool enabled, uint64_t expected_frames);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shown frame `number`, `show_ns` of show after frame 0.
  void on_frame(uint64_t number, int64_t show_ns);
  // Erases the line, so other text starts on a clean one; the next update writes it again.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* err_;
  bool enabled_;
  uint64_t expected_;
  bool shown_ = false;
  Clock::time_point start_{};
  Clock::time_point next_update_{};
};

}  // namespace zorvante
