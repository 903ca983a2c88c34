/*
 * Folds a frame's pixels, then its palette, byte by byte into one order-dependent 64-bit value,
 * and prints such values at fixed width.
 */
#include "session/frame_hash.h"

#include <cstdio>

namespace zorvante {

namespace {

constexpr uint64_t k_fnv_offset = 14695981039346656037ull;
constexpr uint64_t k_fnv_prime = 1099511628211ull;
constexpr int k_rows = 200;

}  // namespace

uint64_t frame_hash(const VgaFrame& frame) {
  uint64_t h = k_fnv_offset;
  for (int row = 0; row < k_rows; ++row) {
    // Row 199 reads scanline 398, so pixels must hold at least 399 scanlines.
    const uint8_t* line = frame.pixels.data() + std::size_t(row) * 2 * VgaFrame::k_width;
    for (int x = 0; x < VgaFrame::k_width; ++x) h = (h ^ line[x]) * k_fnv_prime;
  }
  for (const uint8_t v : frame.dac) h = (h ^ v) * k_fnv_prime;
  return h;
}

std::string frame_hash_text(uint64_t hash) {
  // Sixteen zero-padded digits plus the terminating null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace zorvante
