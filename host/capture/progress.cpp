/*
 * Keeps one status line current on a terminal while frames go by. Frame 0 only starts the clock;
 * later frames redraw the line at most every 250 ms. shown_ tells clear() whether there is a line
 * to wipe, so a repeated call writes nothing.
 */
#include "host/capture/progress.h"

#include <unistd.h>

#include <algorithm>

namespace zorvante {

namespace {

// Often enough to look live, seldom enough to cost nothing.
constexpr auto k_update_every = std::chrono::milliseconds(250);

}  // namespace

// The expected count is raised to at least 1 because on_frame() divides by it.
ProgressLine::ProgressLine(std::FILE* err, bool enabled, uint64_t expected_frames)
    : err_(err),
      enabled_(enabled && isatty(fileno(err)) == 1),
      expected_(std::max<uint64_t>(expected_frames, 1)) {}

void ProgressLine::on_frame(uint64_t number, int64_t show_ns) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (number == 0) {
    start_ = now;
    next_update_ = now + k_update_every;
    return;
  }
  if (now < next_update_) return;
  next_update_ = now + k_update_every;
  const double wall_s = std::chrono::duration<double>(now - start_).count();
  const double speed = wall_s > 0 ? double(show_ns) / 1e9 / wall_s : 0;
  // With 7,180 frames expected, frame 3,590 gives 50; a run longer than the estimate stays at 100.
  const uint64_t percent = std::min<uint64_t>(100 * number / expected_, 100);
  std::fprintf(err_, "\rzorvante: frame %llu of about %llu (%llu%%), %.1fx real time\033[K",
               static_cast<unsigned long long>(number), static_cast<unsigned long long>(expected_),
               static_cast<unsigned long long>(percent), speed);
  std::fflush(err_);
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  shown_ = false;
}

}  // namespace zorvante
