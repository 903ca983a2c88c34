#pragma once
// The picture as a PNG file's bytes, the same in every front end: the native program's frame files and
// screenshots and the page's screenshot are one encoding. An indexed PNG (8 bits, colour type 3, no
// interlace, no row filters: indices gain nothing from them) with exactly IHDR, PLTE, pHYs, IDAT and IEND,
// deflated by session/deflate.h. The pHYs chunk says the shape of the pixels (no size, which the picture
// never had), so a viewer that reads it shows the picture as the screen of the time did.
#include <cstdint>
#include <span>
#include <vector>

#include "session/picture.h"

namespace zorvante {

// Screenshots use blocks up to 5x6. 16 keeps a row (and so a repeated row's match) within the 32 KB deflate
// looks back, and the picture's bytes below 17 MB.
inline constexpr int k_largest_png_block = 16;

// The pHYs chunk's pixels per unit across and down (unit 0: only their ratio counts) for blocks kx wide and
// ky tall: 6 kx : 5 ky in lowest terms, which makes each pixel 5 ky wide to 6 kx tall.
struct PixelsPerUnit {
  uint32_t x, y;
  friend bool operator==(const PixelsPerUnit&, const PixelsPerUnit&) = default;
};
PixelsPerUnit png_pixels_per_unit(int kx, int ky);

// The PNG of the 320x200 picture `pixels` (session/picture.h's copy_picture) with the 256 colours of
// `palette` (red, green, blue at 8 bits: session/picture.h's palette_8bit), each pixel drawn as a block kx
// wide and ky tall (1x1: the picture as stored; 5x6: 1600x1200, the shape of a 4:3 screen). From raw
// pointers: encode_indexed_png(std::span<const uint8_t, k_picture_pixels>(p, k_picture_pixels), ...).
// 1 <= kx, ky <= k_largest_png_block.
// The picture's own pixels are 5:6 (wide to tall: 320x200 filling a 4:3 screen), so a block's pixels are
// 5 ky : 6 kx, square for the 5x6 blocks of the 4:3 view.
std::vector<uint8_t> encode_indexed_png(std::span<const uint8_t, k_picture_pixels> pixels,
                                        std::span<const uint8_t, 768> palette, int kx = 1, int ky = 1);

// A true-colour PNG (8-bit RGB, colour type 2) of a width x height picture whose pixels hold red, green, blue
// and alpha bytes in that order in memory (the inspector's picture); the alpha, always opaque there, goes.
// width * 3 + 1 must stay within the 32 KB deflate looks back (width up to 10,000).
std::vector<uint8_t> encode_rgb_png(int width, int height, std::span<const uint32_t> rgba);

}  // namespace zorvante
