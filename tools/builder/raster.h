#pragma once
// Images as the builder makes them: true-colour canvases that scenes paint, and the indexed pictures
// with a 256-entry colour map that the data file stores.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvante::art {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb grey(int v) {
  const auto c = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  return {c, c, c};
}
// Mix of two colours, t in 16.16 (0 gives a, 65536 gives b).
Rgb mix(Rgb a, Rgb b, int32_t t);
// Colour scaled by a 16.16 factor (clamped to 255).
Rgb scale(Rgb c, int32_t factor);
// Component-wise sum, clamped.
Rgb add(Rgb a, Rgb b);

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Canvas(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

using ColourMap = std::array<Rgb, 256>;

struct Picture {
  int width = 0;
  int height = 0;
  ColourMap colours{};
  std::vector<uint8_t> pixels;  // row-major, top row first
  Picture() = default;
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h)) {}
  uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Reduces a canvas to an indexed picture. Only the entries listed in `free_entries` are chosen by the
// quantiser and used by pixels; every other entry keeps the colour that `colours` gives it. Median cut
// over a 15-bit histogram, then a light ordered dither to the nearest chosen colour.
Picture quantise(const Canvas& canvas, std::span<const uint8_t> free_entries, const ColourMap& colours);

// All entries from first to last inclusive.
std::vector<uint8_t> entry_range(int first, int last);

}  // namespace zorvante::art
