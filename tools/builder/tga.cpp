/*
 * Turns a palette picture into a TGA record and back. One function builds the header for both the
 * writer and the checker, so a record passes only if its header matches byte for byte what
 * encoding that size would write. Decoding skips the header and takes the size from its caller, so
 * the check has to come first.
 */
#include "tools/builder/tga.h"

#include <array>
#include <cassert>

#include "tools/builder/layout.h"

namespace zorvante::data {

namespace {
std::array<uint8_t, k_tga_header_size> header_for(int width, int height) {
  const auto lo = [](int v) { return static_cast<uint8_t>(v & 0xFF); };
  const auto hi = [](int v) { return static_cast<uint8_t>(v >> 8); };
  // Sizes go low byte first: width 320 becomes 64, 1, and the 0, 1 before the 24 means 256 map
  // entries. The 0x20 marks the first row as the top one.
  return {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, lo(width), hi(width), lo(height), hi(height), 8, 0x20};
}
}  // namespace

std::vector<uint8_t> encode_tga(const art::Picture& picture) {
  assert(picture.pixels.size() == static_cast<std::size_t>(picture.width * picture.height));
  const auto header = header_for(picture.width, picture.height);
  std::vector<uint8_t> out(header.begin(), header.end());
  out.reserve(k_tga_header_size + k_colour_map_size + picture.pixels.size());
  for (const art::Rgb& c : picture.colours) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
  }
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
  return out;
}

std::string check_tga_header(std::span<const uint8_t> record, int width, int height) {
  const std::size_t expected =
      k_tga_header_size + k_colour_map_size + static_cast<std::size_t>(width * height);
  // The length is settled first so that the loop below cannot index past a short record.
  if (record.size() != expected)
    return "record is " + std::to_string(record.size()) + " bytes, not " + std::to_string(expected);
  const auto header = header_for(width, height);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (record[i] != header[i]) {
      return "header byte " + std::to_string(i) + " is " + std::to_string(record[i]) + ", not " +
             std::to_string(header[i]);
    }
  }
  return {};
}

art::Picture decode_tga(std::span<const uint8_t> record, int width, int height) {
  art::Picture picture(width, height);
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t at = k_tga_header_size + 3 * i;
    picture.colours[i] = {record[at + 2], record[at + 1], record[at]};
  }
  const auto pixels = record.subspan(k_tga_header_size + k_colour_map_size);
  // The record's length, not width and height, decides how many pixels the picture ends up with.
  picture.pixels.assign(pixels.begin(), pixels.end());
  return picture;
}

}  // namespace zorvante::data
