#pragma once
// Where a viewer asks the show to start (or a seek to go): a step by number or name, a time on the show's
// clock, or a frame. Every front end parses --start-at (and the like) here, so all of them read a value
// alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/program.h"

namespace zorvante {

// The first frame of step `step` or later that is frame `frame` or later: a step start is {step, 0}, a
// frame {1, frame}.
struct StartAt {
  int step = k_startup_step;
  uint64_t frame = 0;
  friend bool operator==(const StartAt&, const StartAt&) = default;
};

// Either a start or one line saying what is wrong with the text.
struct StartAtResult {
  std::optional<StartAt> start;
  std::string error;
};

// Reads a step ("5", "worms"), a time ("53.2s", "0:53.2", minutes and seconds with a fraction), which means
// the frame on screen at that moment after frame 0, or a frame ("f3771"). With `show_frames` (the frames a
// run of the show has, where the caller knows it), a time or a frame past the show's last frame is an error.
StartAtResult parse_start_at(std::string_view text, std::optional<uint64_t> show_frames = std::nullopt);

// One refresh lasts 1,796 / 125,875 s (the VGA's 70.086 Hz: 449 lines of 800 dots at 25.175 MHz): frame n
// starts n x 1,796 / 125,875 s after frame 0.
inline constexpr uint64_t k_refresh_seconds_num = 1'796;
inline constexpr uint64_t k_refresh_seconds_den = 125'875;
// The first whole nanosecond of frame `frame` (in 128 bits: a time a person asks for may be far past the
// end).
inline constexpr int64_t frame_start_ns(uint64_t frame) {
  return int64_t(
      (static_cast<__int128>(frame) * k_refresh_seconds_num * 1'000'000'000 + k_refresh_seconds_den - 1) /
      k_refresh_seconds_den);
}
// The frame on screen `ns` after frame 0 began (0 before it).
inline constexpr uint64_t frame_at_ns(int64_t ns) {
  return ns <= 0 ? 0
                 : uint64_t(static_cast<__int128>(ns) * k_refresh_seconds_den /
                            (static_cast<__int128>(k_refresh_seconds_num) * 1'000'000'000));
}

// The frame on screen `millis` thousandths of a second after frame 0 began.
uint64_t frame_at_milliseconds(uint64_t millis);
// "1:47.04": when frame `frame` begins, as minutes and seconds to a hundredth (rounded down).
std::string frame_time_text(uint64_t frame);

}  // namespace zorvante
