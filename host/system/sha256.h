#pragma once
// SHA-256 (FIPS 180-4), for telling whether a data file is the very one the build wrote.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zorvante {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes);
// The digest as 64 lowercase hexadecimal digits, as sha256sum and CMake's file(SHA256) write it.
std::string sha256_hex(std::span<const uint8_t> bytes);

}  // namespace zorvante
