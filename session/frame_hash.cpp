/*
 * Folds pixel indices and then DAC bytes into one running 64-bit value, xor before multiply; both
 * hash functions agree when given the same bytes in the same order.
 */
#include "session/frame_hash.h"

#include <cstdio>

#include "session/picture.h"

namespace zorvante {

namespace {

constexpr uint64_t k_fnv_offset = 14695981039346656037ull;
constexpr uint64_t k_fnv_prime = 1099511628211ull;

}  // namespace

uint64_t frame_hash(const VgaFrame& frame) {
  uint64_t h = k_fnv_offset;
  for (int y = 0; y < k_picture_height; ++y)
    for (const uint8_t v : picture_row(frame, y)) h = (h ^ v) * k_fnv_prime;
  for (const uint8_t v : frame.dac) h = (h ^ v) * k_fnv_prime;
  return h;
}

uint64_t picture_hash(std::span<const uint8_t> pixels, std::span<const uint8_t> dac) {
  uint64_t h = k_fnv_offset;
  for (const uint8_t v : pixels) h = (h ^ v) * k_fnv_prime;
  for (const uint8_t v : dac) h = (h ^ v) * k_fnv_prime;
  return h;
}

std::string frame_hash_text(uint64_t hash) {
  // Sixteen digits and the terminating zero; the format pads a small hash with leading zeros.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace zorvante
