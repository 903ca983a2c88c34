#pragma once
// The pictures a video file takes from an indexed 320x200 frame: packed RGB at the native size for the
// lossless file or upscaled by whole multiples with nearest neighbour for lossless H.264, and that upscale
// in 8-bit 4:2:0 Y'CbCr (BT.709, limited range) for H.264. The upscale works from the palette, so no scaler
// ever blends two source pixels; only the 4:2:0 chroma averages the 2x2 output pixels it covers, as 4:2:0
// must.
#include <array>
#include <cstdint>
#include <vector>

#include "host/capture/png_writer.h"

namespace zorvante {

// Writes the image as 320 kx by 200 ky pixels of 4 bytes, blue, green, red, 0 (FFmpeg's bgr0), rows `stride`
// apart, each source pixel a kx by ky block.
void image_to_bgr0(const IndexedImage& image, uint8_t* out, int stride, int kx = 1, int ky = 1);

class Yuv420Upscaler {
 public:
  // An output of 320 kx by 200 ky pixels; width and height even.
  Yuv420Upscaler(int kx, int ky);

  struct Planes {
    uint8_t* y;
    int y_stride;
    uint8_t* cb;
    int cb_stride;
    uint8_t* cr;
    int cr_stride;
  };
  void convert(const IndexedImage& image, const Planes& out) const;

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int kx_, ky_, width_, height_;
  // For each chroma column, the two source columns its two luma columns come from.
  std::vector<std::array<uint16_t, 2>> chroma_columns_;
};

// BT.709 limited-range Y'CbCr of an 8-bit RGB colour; Cb and Cr in 1/256 steps (so 2x2 averages round once).
struct YuvColour {
  uint8_t y;
  int32_t cb_256;
  int32_t cr_256;
};
YuvColour rgb_to_yuv709(uint8_t r, uint8_t g, uint8_t b);

}  // namespace zorvante
