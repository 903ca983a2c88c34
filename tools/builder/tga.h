#pragma once
// The one TGA form the data file uses: uncompressed, colour-mapped, 256 entries of 24 bits stored blue,
// green, red, pixels top row first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/builder/raster.h"

namespace zorvante::data {

std::vector<uint8_t> encode_tga(const art::Picture& picture);

// Reads the record back; returns an empty string when the header is the fixed form with the given size,
// otherwise what is wrong.
std::string check_tga_header(std::span<const uint8_t> record, int width, int height);
art::Picture decode_tga(std::span<const uint8_t> record, int width, int height);

}  // namespace zorvante::data
