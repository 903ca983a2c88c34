// The PNG files of pictures that take each path of the encoder (runs, rows equal to the row above, noise, all
// 256 colours, blocks of each size), read back twice: chunk by chunk with zlib (the CRC of each chunk, the
// Adler-32 of the zlib stream, the filter byte of each row), and by libpng as a viewer reads them.
#include "session/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "tests/support/png_read.h"

namespace zorvante {
namespace {

using Pixels = std::array<uint8_t, k_picture_pixels>;
using Palette = std::array<uint8_t, 768>;

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// The chunks in order, each CRC checked with zlib's crc32 (nullopt on a bad CRC or a short file).
std::optional<std::vector<Chunk>> chunks_of(const std::vector<uint8_t>& png) {
  static const uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), k_signature, 8) != 0) return std::nullopt;
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at < png.size();) {
    if (png.size() - at < 12) return std::nullopt;
    const uint32_t length = be32(&png[at]);
    if (png.size() - at - 12 < length) return std::nullopt;
    const uint8_t* type = &png[at + 4];
    if (be32(type + 4 + length) != ::crc32(0, type, 4 + length)) return std::nullopt;
    chunks.push_back({std::string(reinterpret_cast<const char*>(type), 4), {type + 4, type + 4 + length}});
    at += 12 + length;
  }
  return chunks;
}

// libpng's reading of the file from memory, as a viewer reads it.
using testing::read_png_bytes;

// A palette read back, as the 768 bytes it was given.
std::vector<uint8_t> flat(const std::vector<std::array<uint8_t, 3>>& palette) {
  std::vector<uint8_t> bytes;
  for (const auto& c : palette) bytes.insert(bytes.end(), c.begin(), c.end());
  return bytes;
}

struct Picture {
  std::string name;
  Pixels pixels{};
};

std::vector<Picture> pictures() {
  std::vector<Picture> v;
  std::mt19937 rng(1);
  {
    Picture p{"runs of one colour across rows"};
    // Runs of every length from 1 to 700 that cross from row to row.
    std::size_t at = 0;
    for (uint32_t run = 1; at < p.pixels.size(); run = run % 700 + 1) {
      const auto end = std::min(p.pixels.size(), at + run);
      std::fill(p.pixels.begin() + std::ptrdiff_t(at), p.pixels.begin() + std::ptrdiff_t(end), uint8_t(run));
      at = end;
    }
    v.push_back(p);
  }
  {
    Picture p{"rows equal to the row above"};
    for (int y = 0; y < k_picture_height; ++y)
      for (int x = 0; x < k_picture_width; ++x)
        p.pixels[std::size_t(y * k_picture_width + x)] =
            uint8_t(y % 9 == 0 ? rng() : p.pixels[std::size_t((y - 1) * k_picture_width + x)]);
    v.push_back(p);
  }
  {
    Picture p{"noise"};
    for (uint8_t& b : p.pixels) b = uint8_t(rng());
    v.push_back(p);
  }
  {
    Picture p{"noise in eight colours"};
    for (uint8_t& b : p.pixels) b = uint8_t(200 + rng() % 8);
    v.push_back(p);
  }
  {
    Picture p{"all 256 colours in stripes"};
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i % 320 * 256 / 320);
    v.push_back(p);
  }
  {
    Picture p{"a scene: sky, noise texture, text-like rows"};
    for (int y = 0; y < k_picture_height; ++y)
      for (int x = 0; x < k_picture_width; ++x) {
        uint8_t& px = p.pixels[std::size_t(y * k_picture_width + x)];
        px = y < 60    ? uint8_t(y / 4)
             : y < 140 ? uint8_t(100 + rng() % 8)
                       : uint8_t((x / 3 + y) % 5 == 0 ? 255 : 0);
      }
    v.push_back(p);
  }
  return v;
}

Palette test_palette() {
  Palette pal{};
  for (std::size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i * 73 + i / 3);
  return pal;
}

TEST(IndexedPng, ReadsBackAsThePictureInEveryBlockSize) {
  const Palette palette = test_palette();
  struct Blocks {
    int kx, ky;
    // The pHYs chunk's pixels per unit across and down: each pixel 5 ky wide to 6 kx tall.
    uint32_t ppu_x, ppu_y;
  };
  for (const Picture& picture : pictures()) {
    for (const Blocks b : {
             Blocks{1, 1, 6, 5},   // as stored: 5:6, the shape 320x200 has on a 4:3 screen
             Blocks{5, 6, 1, 1},   // the 4:3 view: square
             Blocks{5, 5, 6, 5},   // the square view keeps the pixels' 5:6
             Blocks{2, 3, 4, 5},   // 15:12
             Blocks{1, 4, 3, 10},  // 20:6
             Blocks{3, 1, 18, 5},  // 5:18
         }) {
      SCOPED_TRACE(picture.name + ", blocks " + std::to_string(b.kx) + "x" + std::to_string(b.ky));
      const std::vector<uint8_t> png = encode_indexed_png(picture.pixels, palette, b.kx, b.ky);
      const uint32_t width = uint32_t(k_picture_width * b.kx);
      const uint32_t height = uint32_t(k_picture_height * b.ky);

      const auto chunks = chunks_of(png);
      ASSERT_TRUE(chunks) << "a chunk's CRC is wrong or the file is cut short";
      ASSERT_EQ(chunks->size(), 5u);
      EXPECT_EQ((*chunks)[0].type, "IHDR");
      EXPECT_EQ((*chunks)[1].type, "PLTE");
      EXPECT_EQ((*chunks)[2].type, "pHYs");
      EXPECT_EQ((*chunks)[3].type, "IDAT");
      EXPECT_EQ((*chunks)[4].type, "IEND");
      EXPECT_TRUE((*chunks)[4].data.empty());
      const std::vector<uint8_t>& shape = (*chunks)[2].data;
      ASSERT_EQ(shape.size(), 9u);
      EXPECT_EQ(be32(&shape[0]), b.ppu_x);
      EXPECT_EQ(be32(&shape[4]), b.ppu_y);
      EXPECT_EQ(shape[8], 0) << "the unit is unknown: the ratio alone";
      const std::vector<uint8_t>& header = (*chunks)[0].data;
      ASSERT_EQ(header.size(), 13u);
      EXPECT_EQ(be32(&header[0]), width);
      EXPECT_EQ(be32(&header[4]), height);
      // 8 bits, palette, deflate, filter method 0, no interlace.
      EXPECT_EQ(std::vector<uint8_t>(header.begin() + 8, header.end()),
                (std::vector<uint8_t>{8, 3, 0, 0, 0}));
      EXPECT_EQ((*chunks)[1].data, std::vector<uint8_t>(palette.begin(), palette.end()));
      // zlib's uncompress checks the stream's Adler-32.
      const std::vector<uint8_t>& idat = (*chunks)[3].data;
      std::vector<uint8_t> raw(std::size_t(width + 1) * height + 1);
      uLongf raw_length = uLongf(raw.size());
      ASSERT_EQ(uncompress(raw.data(), &raw_length, idat.data(), uLong(idat.size())), Z_OK);
      ASSERT_EQ(raw_length, uLongf(width + 1) * height);
      for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = raw.data() + std::size_t(y) * (width + 1);
        ASSERT_EQ(row[0], 0) << "row " << y << " has a filter";
        for (uint32_t x = 0; x < width; ++x)
          ASSERT_EQ(row[1 + x],
                    picture.pixels[std::size_t(y / uint32_t(b.ky)) * k_picture_width + x / uint32_t(b.kx)])
              << x << "," << y;
      }

      const auto decoded = read_png_bytes(png);
      ASSERT_TRUE(decoded) << "libpng refuses the file";
      EXPECT_EQ(decoded->width, width);
      EXPECT_EQ(decoded->height, height);
      EXPECT_EQ(decoded->bit_depth, 8);
      EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(decoded->interlace, PNG_INTERLACE_NONE);
      EXPECT_EQ(flat(decoded->palette), std::vector<uint8_t>(palette.begin(), palette.end()));
      EXPECT_EQ(decoded->ppu_x, b.ppu_x);
      EXPECT_EQ(decoded->ppu_y, b.ppu_y);
      EXPECT_EQ(decoded->ppu_unit, PNG_RESOLUTION_UNKNOWN);
      for (uint32_t y = 0; y < height; y += 7)
        for (uint32_t x = 0; x < width; x += 3)
          ASSERT_EQ(decoded->pixels[std::size_t(y) * width + x],
                    picture.pixels[std::size_t(y / uint32_t(b.ky)) * k_picture_width + x / uint32_t(b.kx)])
              << x << "," << y;
    }
  }
}

TEST(IndexedPng, EachPixelUsesItsOwnPaletteEntry) {
  // Every index on every row and a palette with no two entries alike: a palette off by one entry or one
  // component shows in the colours libpng expands to.
  Pixels pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 256);
  Palette palette{};
  for (std::size_t i = 0; i < 256; ++i) {
    palette[3 * i] = uint8_t(i);
    palette[3 * i + 1] = uint8_t(255 - i);
    palette[3 * i + 2] = uint8_t(i * 5);
  }
  const auto rgb = read_png_bytes(encode_indexed_png(pixels, palette), true);
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->pixels.size(), 3 * k_picture_pixels);
  for (std::size_t i = 0; i < k_picture_pixels; ++i)
    for (std::size_t k = 0; k < 3; ++k) ASSERT_EQ(rgb->pixels[3 * i + k], palette[3 * pixels[i] + k]) << i;
}

TEST(IndexedPng, TheShowsKindOfPictureIsSmall) {
  // Flat colours and rows that repeat: well under a byte a pixel; the 1600x1200 view of it has 30 times the
  // pixels but costs a few times the bytes, as each row repeats the one above five times in six.
  const auto all = pictures();
  const auto named = [&](const std::string& name) {
    return std::find_if(all.begin(), all.end(), [&](const Picture& p) { return p.name == name; })->pixels;
  };
  const Pixels scene = named("a scene: sky, noise texture, text-like rows");
  const Palette palette = test_palette();
  const std::size_t native = encode_indexed_png(scene, palette).size();
  EXPECT_LT(native, k_picture_pixels / 2);
  EXPECT_LT(encode_indexed_png(scene, palette, 5, 6).size(), 5 * native);
  // Noise in eight colours: codes of its own, 3 bits a pixel; the fixed codes would take 8.
  EXPECT_LT(encode_indexed_png(named("noise in eight colours"), palette).size(), k_picture_pixels * 4 / 8);
  // Noise costs its bytes (and the filter bytes) and 1% more at most: stored blocks, not codes that would
  // make it an eighth larger.
  EXPECT_LT(encode_indexed_png(named("noise"), palette).size(),
            (k_picture_pixels + 200) * 101 / 100 + 768 + 100);
}

TEST(RgbPng, ReadsBackAsThePictureWithoutItsAlpha) {
  // Noise beside flat bands: stored, literal and repeated rows in one picture, at a width whose row is not a
  // whole number of words.
  constexpr int k_width = 333;
  constexpr int k_height = 41;
  std::vector<uint32_t> rgba(std::size_t(k_width) * k_height);
  uint32_t seed = 12345;
  for (int y = 0; y < k_height; ++y)
    for (int x = 0; x < k_width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint8_t bytes[4] = {uint8_t(x < 100 ? seed >> 16 : 40), uint8_t(y < 20 ? seed >> 8 : 200),
                                uint8_t(x ^ y), 255};
      std::memcpy(&rgba[std::size_t(y) * k_width + std::size_t(x)], bytes, 4);
    }
  const std::vector<uint8_t> png = encode_rgb_png(k_width, k_height, rgba);
  const auto chunks = chunks_of(png);
  ASSERT_TRUE(chunks);
  std::vector<std::string> types;
  for (const Chunk& c : *chunks) types.push_back(c.type);
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  const auto decoded = read_png_bytes(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, uint32_t(k_width));
  EXPECT_EQ(decoded->height, uint32_t(k_height));
  EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGB);
  EXPECT_EQ(decoded->bit_depth, 8);
  ASSERT_EQ(decoded->pixels.size(), rgba.size() * 3);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const auto* want = reinterpret_cast<const uint8_t*>(&rgba[i]);
    ASSERT_EQ(std::memcmp(&decoded->pixels[3 * i], want, 3), 0) << i;
  }
}

}  // namespace
}  // namespace zorvante
