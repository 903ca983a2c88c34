#include "session/png.h"

#include <cassert>
#include <cstring>
#include <numeric>

#include "session/deflate.h"

namespace zorvante {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk: the length of its data, its type, the data, and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  put_u32(out, uint32_t(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, crc32(std::span<const uint8_t>(out).subspan(type_at)));
}

}  // namespace

PixelsPerUnit png_pixels_per_unit(int kx, int ky) {
  const int across = 6 * kx, down = 5 * ky;
  const int common = std::gcd(across, down);
  return {uint32_t(across / common), uint32_t(down / common)};
}

std::vector<uint8_t> encode_indexed_png(std::span<const uint8_t, k_picture_pixels> pixels,
                                        std::span<const uint8_t, 768> palette, int kx, int ky) {
  assert(kx >= 1 && kx <= k_largest_png_block && ky >= 1 && ky <= k_largest_png_block);
  const auto width = uint32_t(k_picture_width * kx);
  const auto height = uint32_t(k_picture_height * ky);
  // Each row behind its filter byte, 0 (none); the ky rows of a row of blocks are one row repeated.
  const std::size_t stride = width + 1;
  std::vector<uint8_t> raw(stride * height);
  for (int y = 0; y < k_picture_height; ++y) {
    uint8_t* row = raw.data() + std::size_t(y) * std::size_t(ky) * stride;
    row[0] = 0;
    const uint8_t* in = pixels.data() + std::size_t(y) * k_picture_width;
    if (kx == 1) {
      std::memcpy(row + 1, in, k_picture_width);
    } else {
      for (std::size_t x = 0; x < width; ++x) row[1 + x] = in[x / std::size_t(kx)];
    }
    for (int r = 1; r < ky; ++r) std::memcpy(row + std::size_t(r) * stride, row, stride);
  }
  const std::vector<uint8_t> idat = zlib_compress(raw, stride);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(out.size() + 4 * 12 + 13 + palette.size() + 9 + idat.size() + 12);
  std::vector<uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  // 8 bits, colour type 3 (palette), deflate, adaptive filtering (every row here says none), no interlace.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "PLTE", palette);
  std::vector<uint8_t> shape;
  const PixelsPerUnit ppu = png_pixels_per_unit(kx, ky);
  put_u32(shape, ppu.x);
  put_u32(shape, ppu.y);
  shape.push_back(0);  // unit unknown: the ratio alone
  put_chunk(out, "pHYs", shape);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> encode_rgb_png(int width, int height, std::span<const uint32_t> rgba) {
  assert(width >= 1 && width <= 10'000 && height >= 1 &&
         rgba.size() == std::size_t(width) * std::size_t(height));
  const std::size_t stride = std::size_t(width) * 3 + 1;
  std::vector<uint8_t> raw(stride * std::size_t(height));
  for (std::size_t y = 0; y < std::size_t(height); ++y) {
    uint8_t* row = raw.data() + y * stride;
    row[0] = 0;
    const auto* in = reinterpret_cast<const uint8_t*>(rgba.data() + y * std::size_t(width));
    for (std::size_t x = 0; x < std::size_t(width); ++x) std::memcpy(row + 1 + 3 * x, in + 4 * x, 3);
  }
  const std::vector<uint8_t> idat = zlib_compress(raw, stride);
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_u32(header, uint32_t(width));
  put_u32(header, uint32_t(height));
  // 8 bits, colour type 2 (RGB), deflate, adaptive filtering (every row here says none), no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace zorvante
