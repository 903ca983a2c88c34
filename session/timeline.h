#pragma once
// The timeline along the bottom of the picture, the same in every front end: the show's length, its steps
// marked where each begins, the frame under a point of it and the step there. In whole pixels and frames; a
// front end draws it and hands back where a click or a drag falls.
#include <cstdint>
#include <string>
#include <vector>

namespace zorvante {

struct TimelineStep {
  int step = 0;              // 1..13
  uint64_t first_frame = 0;  // its first shown frame
};

class Timeline {
 public:
  // `steps`: the steps with frames of their own, in show order; `length_frames`: the frames of the whole run
  // (the last frame's number + 1).
  Timeline(std::vector<TimelineStep> steps, uint64_t length_frames);

  uint64_t length_frames() const { return length_frames_; }
  const std::vector<TimelineStep>& steps() const { return steps_; }
  // The frame under pixel `x` of a timeline `width` pixels wide (clamped to the run).
  uint64_t frame_at(int x, int width) const;
  // The pixel of a timeline `width` wide where frame `frame` lies.
  int x_of(uint64_t frame, int width) const;
  // The step frame `frame` belongs to (the last one begun by then).
  int step_at(uint64_t frame) const;
  // "0:53.80 / 1:42.44": the time at `frame` and the run's length.
  std::string time_label(uint64_t frame) const;

 private:
  std::vector<TimelineStep> steps_;
  uint64_t length_frames_;
};

}  // namespace zorvante
