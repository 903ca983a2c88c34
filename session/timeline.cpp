/*
 * Converts between pixels and frames by rounded integer arithmetic, pinning a bar's two ends to
 * the run's first and last frames.
 */
#include "session/timeline.h"

#include <algorithm>

#include "session/start_at.h"

namespace zorvante {

// A length of at least 1 keeps length_frames_ - 1 from wrapping below zero.
Timeline::Timeline(std::vector<TimelineStep> steps, uint64_t length_frames)
    : steps_(std::move(steps)), length_frames_(std::max<uint64_t>(length_frames, 1)) {}

uint64_t Timeline::frame_at(int x, int width) const {
  if (width <= 1 || x <= 0) return 0;
  if (x >= width - 1) return length_frames_ - 1;
  // The pixel's share of the run, rounded to the nearest frame.
  return std::min(length_frames_ - 1,
                  (uint64_t(x) * (length_frames_ - 1) + uint64_t(width - 1) / 2) / uint64_t(width - 1));
}

int Timeline::x_of(uint64_t frame, int width) const {
  if (width <= 1 || length_frames_ <= 1) return 0;
  frame = std::min(frame, length_frames_ - 1);
  // Adding half the divisor rounds to nearest: with 101 frames and width 11, frame 47 gives (470 +
  // 50) / 100 = 5.
  return int((frame * uint64_t(width - 1) + (length_frames_ - 1) / 2) / (length_frames_ - 1));
}

int Timeline::step_at(uint64_t frame) const {
  // A frame before the first start still gets the first step; no steps gives 0.
  int step = steps_.empty() ? 0 : steps_.front().step;
  // The last match wins, so steps_ must be in ascending frame order.
  for (const TimelineStep& s : steps_)
    if (s.first_frame <= frame) step = s.step;
  return step;
}

std::string Timeline::time_label(uint64_t frame) const {
  return frame_time_text(frame) + " / " + frame_time_text(length_frames_);
}

}  // namespace zorvante
