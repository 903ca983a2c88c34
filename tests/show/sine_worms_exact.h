#pragma once
// The exact rule draw_worms implements, for the test that runs both from the same phases on the same page
// (sine_worms_test.cpp): each pixel put with its plane selected as it is plotted, each cross right after its
// pixel.
#include <cstdint>

#include "show/effects_group/group_state.h"
#include "show/effects_group/sine_worms.h"

namespace zorvante::testing {

inline void draw_worms_exact(Machine& m, SineWormsState& s, uint16_t page) {
  WormPoints points;
  for (int k = 0; k < k_worm_count; ++k)
    for (const WormPoint& w : walk_worm(s, k, points)) {
      put_pixel(m, w.x, w.y, w.colour, page);
      if (w.cross) add_cross(m, w.x, w.y, page);
    }
}

}  // namespace zorvante::testing
