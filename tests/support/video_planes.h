#pragma once
// Every byte of the four video planes, plane 0 first: what two ways of drawing left behind, to compare.
#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace zorvante::testing {

inline std::vector<uint8_t> video_planes(const Vga& vga) {
  std::vector<uint8_t> planes;
  planes.reserve(4 * 0x10000);
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t a = 0; a < 0x10000; ++a) planes.push_back(vga.plane_byte(plane, uint16_t(a)));
  return planes;
}

}  // namespace zorvante::testing
