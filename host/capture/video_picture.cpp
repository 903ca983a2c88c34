/*
 * Converts a palette-indexed picture into packed 32-bit colour or into separate luma and chroma
 * planes. Both converters first work out the output colour of each of the 256 palette entries and
 * then only look pixels up, so the colour arithmetic does not grow with the picture size. Enlarged
 * rows are built once and copied down. Yuv420Upscaler fixes its chroma column map at construction,
 * and convert() only reads it, keeping its working data local.
 */
#include "host/capture/video_picture.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace zorvante {

namespace {

constexpr int k_width = IndexedImage::k_width;
constexpr int k_height = IndexedImage::k_height;

uint8_t clamp_byte(long v) {
  return uint8_t(std::clamp(v, 0l, 255l));
}

}  // namespace

void image_to_bgr0(const IndexedImage& image, uint8_t* out, int stride, int kx, int ky) {
  assert(kx >= 1 && ky >= 1);
  std::array<uint32_t, 256> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i) {
    const uint32_t r = image.palette[3 * i], g = image.palette[3 * i + 1], b = image.palette[3 * i + 2];
    // Pure red (255, 0, 0) becomes 0x00FF0000, stored as the bytes 0, 0, 255, 0.
    colour[i] = b | g << 8 | r << 16;  // little-endian bytes b, g, r, 0
  }
  // Counts pixels only, not the stride, so padding at the end of the output rows is left
  // untouched.
  const std::size_t row_bytes = std::size_t(4 * k_width * kx);
  for (int y = 0; y < k_height; ++y) {
    const uint8_t* in = image.pixels.data() + y * k_width;
    // Source row 10 with ky 6 starts at output row 60. The cast comes first so that the whole
    // product is computed in the wider type.
    uint8_t* first = out + std::ptrdiff_t(y) * ky * stride;
    uint8_t* pixel = first;
    for (int x = 0; x < k_width; ++x) {
      const uint32_t c = colour[in[x]];
      for (int k = 0; k < kx; ++k, pixel += 4) std::memcpy(pixel, &c, 4);
    }
    // The other rows of the block are the first again.
    for (int r = 1; r < ky; ++r) std::memcpy(first + std::ptrdiff_t(r) * stride, first, row_bytes);
  }
}

// The divisors scale Cb and Cr to -0.5..0.5. Pure red gives Y' 63 (62.56 rounded) and Cr 0.5,
// stored as 256 * 240 = 61,440; greys give 32,768, the neutral 128, for both.
YuvColour rgb_to_yuv709(uint8_t r8, uint8_t g8, uint8_t b8) {
  constexpr double k_r = 0.2126, k_b = 0.0722, k_g = 1 - k_r - k_b;
  const double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  const double luma = k_r * r + k_g * g + k_b * b;
  const double cb = (b - luma) / (2 * (1 - k_b));
  const double cr = (r - luma) / (2 * (1 - k_r));
  // Limited range: Y' 16..235, Cb and Cr 16..240 around 128.
  return {clamp_byte(std::lround(16 + 219 * luma)), int32_t(std::lround(256 * (128 + 224 * cb))),
          int32_t(std::lround(256 * (128 + 224 * cr)))};
}

Yuv420Upscaler::Yuv420Upscaler(int kx, int ky)
    : kx_(kx), ky_(ky), width_(k_width * kx), height_(k_height * ky) {
  assert(kx >= 1 && ky >= 1);
  chroma_columns_.resize(std::size_t(width_ / 2));
  // With kx 5, chroma column 2 covers output columns 4 and 5, which come from source columns 0 and
  // 1, so an odd multiple can mix neighbours. An even one keeps both columns in the same source
  // pixel.
  for (int cx = 0; cx < width_ / 2; ++cx)
    chroma_columns_[std::size_t(cx)] = {uint16_t(2 * cx / kx), uint16_t((2 * cx + 1) / kx)};
}

void Yuv420Upscaler::convert(const IndexedImage& image, const Planes& out) const {
  std::array<YuvColour, 256> colour{};
  for (std::size_t i = 0; i < colour.size(); ++i)
    colour[i] = rgb_to_yuv709(image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]);

  // Luma: one row per source row, copied to the ky output rows it covers.
  for (int sy = 0; sy < k_height; ++sy) {
    const uint8_t* in = image.pixels.data() + sy * k_width;
    uint8_t* first = out.y + std::ptrdiff_t(sy * ky_) * out.y_stride;
    uint8_t* out_pixel = first;
    for (int x = 0; x < k_width; ++x) {
      const uint8_t luma = colour[in[x]].y;
      for (int k = 0; k < kx_; ++k) *out_pixel++ = luma;
    }
    for (int r = 1; r < ky_; ++r)
      std::memcpy(first + std::ptrdiff_t(r) * out.y_stride, first, std::size_t(width_));
  }

  // Chroma: each sample the mean of the 2x2 output pixels it covers; rows from the same pair of source rows
  // are equal, so each is worked out once.
  int last_rows = -1;
  for (int cy = 0; cy < height_ / 2; ++cy) {
    // With ky 3, chroma row 1 covers output rows 2 and 3, hence source rows 0 and 1.
    const int sy0 = 2 * cy / ky_, sy1 = (2 * cy + 1) / ky_;
    uint8_t* cb = out.cb + std::ptrdiff_t(cy) * out.cb_stride;
    uint8_t* cr = out.cr + std::ptrdiff_t(cy) * out.cr_stride;
    // sy1 is below k_height, so each pair of rows has its own key. The initial -1 matches none, so
    // the first row is computed and the copy never reads above the plane.
    if (sy0 * k_height + sy1 == last_rows) {
      std::memcpy(cb, cb - out.cb_stride, std::size_t(width_ / 2));
      std::memcpy(cr, cr - out.cr_stride, std::size_t(width_ / 2));
      continue;
    }
    last_rows = sy0 * k_height + sy1;
    const uint8_t* row0 = image.pixels.data() + sy0 * k_width;
    const uint8_t* row1 = image.pixels.data() + sy1 * k_width;
    for (int cx = 0; cx < width_ / 2; ++cx) {
      const auto [sx0, sx1] = chroma_columns_[std::size_t(cx)];
      // When the four positions fall in one source pixel, the mean is that colour again: four
      // neutral values of 32,768 add up to 131,072, and (131,072 + 512) >> 10 is 128.
      const YuvColour& a = colour[row0[sx0]];
      const YuvColour& b = colour[row0[sx1]];
      const YuvColour& c = colour[row1[sx0]];
      const YuvColour& d = colour[row1[sx1]];
      // Four samples in 1/256 steps: divide by 1024, rounding.
      cb[cx] = clamp_byte((a.cb_256 + b.cb_256 + c.cb_256 + d.cb_256 + 512) >> 10);
      cr[cx] = clamp_byte((a.cr_256 + b.cr_256 + c.cr_256 + d.cr_256 + 512) >> 10);
    }
  }
}

}  // namespace zorvante
