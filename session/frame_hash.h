#pragma once
// A shown frame's fingerprint, the same in every front end: FNV-1a 64 over its 64,000 pixel indices (the
// 320 x 200 picture of session/picture.h, row by row) followed by its 768 DAC values (6-bit, in entry order),
// written as 16 lowercase hexadecimal digits.
#include <cstdint>
#include <span>
#include <string>

#include "platform/vga.h"

namespace zorvante {

uint64_t frame_hash(const VgaFrame& frame);
// The same hash of a picture a front end holds: its 64,000 indices row by row and its 768 DAC values.
uint64_t picture_hash(std::span<const uint8_t> pixels, std::span<const uint8_t> dac);
// 16 lowercase hexadecimal digits.
std::string frame_hash_text(uint64_t hash);

}  // namespace zorvante
