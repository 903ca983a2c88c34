#pragma once
// The picture a frame shows, the same in every front end: 320 x 200 palette indices and the DAC's 256
// colours. The VGA scans out 400 lines (VgaFrame::k_scanlines), but mode 13h sets the CRTC's maximum scan
// line register (index 09h) to 1, so each row of video memory is scanned out on two lines in a row: every
// second scanline is the picture, and the one after it repeats it. (Where the show sets 3, the tunnel's 4
// scanlines a row, each of its rows fills two rows of the picture, as it fills four lines of the screen.)
// What needs the 400 lines themselves (the VGA model and its tests) reads VgaFrame; every consumer of the
// picture reads it here.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/vga.h"

namespace zorvante {

inline constexpr int k_picture_width = VgaFrame::k_width;
inline constexpr int k_scanlines_per_row = 2;
inline constexpr int k_picture_height = VgaFrame::k_scanlines / k_scanlines_per_row;
inline constexpr std::size_t k_picture_pixels = std::size_t(k_picture_width) * k_picture_height;  // 64,000

// Row y (0..199) of the frame's picture: the first of the two scanlines that show it.
inline std::span<const uint8_t, k_picture_width> picture_row(const VgaFrame& frame, int y) {
  assert(y >= 0 && y < k_picture_height);
  return std::span<const uint8_t, k_picture_width>(
      frame.pixels.data() + std::size_t(y) * k_scanlines_per_row * VgaFrame::k_width, k_picture_width);
}

// The frame's 64,000 pixel indices, row by row, into `out` (k_picture_pixels long).
inline void copy_picture(const VgaFrame& frame, std::span<uint8_t> out) {
  assert(out.size() == k_picture_pixels);
  for (int y = 0; y < k_picture_height; ++y)
    std::memcpy(out.data() + std::size_t(y) * k_picture_width, picture_row(frame, y).data(), k_picture_width);
}

// A 6-bit DAC component as 8 bits: 0 -> 0, 63 -> 255, rounded.
constexpr uint8_t dac_to_8bit(uint8_t c) {
  return uint8_t((c * 255 + 31) / 63);
}

// The DAC's 256 colours (red, green, blue, 6 bits each) at 8 bits: a picture file's palette.
inline std::array<uint8_t, 768> palette_8bit(std::span<const uint8_t, 768> dac) {
  std::array<uint8_t, 768> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = dac_to_8bit(dac[i]);
  return out;
}

}  // namespace zorvante
