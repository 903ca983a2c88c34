#pragma once
// The exact rule copy_picture_to_page implements, for the test that runs both on the same pictures and
// pages (group_state_test.cpp): pixel by pixel, the plane selected for each.
#include <cstdint>

#include "show/effects_group/group_state.h"

namespace zorvante::testing {

inline void copy_picture_to_page_exact(Machine& m, uint16_t source_seg, uint16_t page) {
  for (uint32_t n = 0; n < 64'000; ++n) {
    select_pixel_plane(m, uint16_t(n));
    m.memory().write8(page, uint16_t(n >> 2), m.memory().read8(source_seg, uint16_t(n)));
  }
}

}  // namespace zorvante::testing
