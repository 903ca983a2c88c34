#pragma once
// Reads a PNG back with libpng, as a viewer does, for the tests of the picture files: from memory or from a
// file; and the frame hash of a frame file, worked out here on its own.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvante::testing {

struct ReadPng {
  uint32_t width = 0;
  uint32_t height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  // The pHYs chunk: pixels per unit across and down, and the unit (0 unknown); 0, 0, -1 without one.
  png_uint_32 ppu_x = 0, ppu_y = 0;
  int ppu_unit = -1;
  std::vector<std::array<uint8_t, 3>> palette;
  // Row by row, each row png_get_rowbytes long: an index a pixel, or with `to_rgb` its palette entry's red,
  // green and blue.
  std::vector<uint8_t> pixels;
};

inline std::optional<ReadPng> read_png_bytes(std::span<const uint8_t> bytes, bool to_rgb = false) {
  struct Source {
    std::span<const uint8_t> bytes;
    std::size_t at;
  } source{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadPng r;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &source, [](png_structp s, png_bytep out, png_size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(s));
    if (src->bytes.size() - src->at < n) png_error(s, "read past the end");
    std::memcpy(out, src->bytes.data() + src->at, n);
    src->at += n;
  });
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.bit_depth = png_get_bit_depth(png, info);
  r.color_type = png_get_color_type(png, info);
  r.interlace = png_get_interlace_type(png, info);
  png_get_pHYs(png, info, &r.ppu_x, &r.ppu_y, &r.ppu_unit);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count))
    for (int i = 0; i < count; ++i) r.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  if (to_rgb) {
    png_set_palette_to_rgb(png);
    png_read_update_info(png, info);
  }
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  r.pixels.resize(row_bytes * r.height);
  for (uint32_t y = 0; y < r.height; ++y) png_read_row(png, r.pixels.data() + y * row_bytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

inline std::optional<ReadPng> read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return read_png_bytes(bytes);
}

// The hash --frame-hashes gives the frame a PNG file holds: FNV-1a 64 over the 64,000 pixel indices, then the
// palette as the DAC's 6-bit values; 16 hexadecimal digits, or "unreadable".
inline std::string png_frame_hash(const std::filesystem::path& path) {
  const std::optional<ReadPng> png = read_png(path);
  if (!png) return "unreadable";
  uint64_t h = 14695981039346656037ull;
  const auto add = [&](uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
  for (const uint8_t p : png->pixels) add(p);
  for (std::size_t i = 0; i < 256; ++i)
    for (const uint8_t c : i < png->palette.size() ? png->palette[i] : std::array<uint8_t, 3>{})
      add(uint8_t((c * 63 + 127) / 255));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace zorvante::testing
