// What the show parts rely on in the built file's content, read back at the documented offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/tools/builder_support.h"
#include "tools/builder/content.h"
#include "tools/builder/fixed_math.h"

namespace zorvante {
namespace {

using test::le16;
using test::piece;

// The division truncates, so neighbouring greys can compare equal.
int map_grey(std::size_t tga, int entry) {  // colour map entry of a TGA record, as (b + g + r) / 3
  const auto c = piece(tga + 18 + 3 * std::size_t(entry), 3);
  return (c[0] + c[1] + c[2]) / 3;
}

// Samples a few map entries instead of checking all of them: dark at 48, bright at 80, dark again
// by 127, then a flat dark level from 128 to 176, a second bright band at 208 and a return to
// about that level at 254.
TEST(Content, SweepPictureCarriesTheGreyBands) {
  constexpr std::size_t k_at = 367'685;
  EXPECT_LT(map_grey(k_at, 48), 10);
  EXPECT_GT(map_grey(k_at, 64), map_grey(k_at, 56));
  EXPECT_GT(map_grey(k_at, 80), 240);
  EXPECT_GT(map_grey(k_at, 100), map_grey(k_at, 120));
  EXPECT_LT(map_grey(k_at, 127), 10);
  const int dark = map_grey(k_at, 128);
  EXPECT_GT(dark, 10);
  EXPECT_EQ(map_grey(k_at, 150), dark);
  EXPECT_EQ(map_grey(k_at, 176), dark);
  EXPECT_GT(map_grey(k_at, 208), 150);
  EXPECT_NEAR(map_grey(k_at, 254), dark, 8);
  std::set<int> used;
  for (uint8_t p : piece(k_at + 786, 64'000)) used.insert(p);
  EXPECT_GT(used.size(), 200u);
}

struct Song {
  std::size_t offset;
  int patterns, samples;
  // Total over the samples that count as non-empty, in bytes.
  std::size_t sample_bytes;
};

// The 1084 bytes are everything ahead of the pattern data: a 20-byte title, 31 sample headers of
// 30 bytes, the order count at 950, the restart byte at 951, 128 order entries from 952 and the
// signature at 1080.
TEST(Content, ModulesHaveTheirPatternsSamplesAndRestart) {
  for (const Song& s : {Song{62'951, 9, 8, 266'050}, Song{1'470'848, 5, 7, 7'722}}) {
    SCOPED_TRACE(s.offset);
    const auto m = piece(s.offset, 1084);
    int non_empty = 0;
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < 31; ++k) {
      // Lengths are big-endian counts of 16-bit words, so bytes 0x01 0x00 mean 256 words or 512
      // bytes. A length of two words or less counts as an empty slot.
      const int words = m[20 + 30 * k + 22] << 8 | m[20 + 30 * k + 23];
      if (words > 2) ++non_empty, bytes += 2 * std::size_t(words);
    }
    EXPECT_EQ(non_empty, s.samples);
    EXPECT_EQ(bytes, s.sample_bytes);
    EXPECT_EQ(m[951], 127);
    // The pattern count is not stored in the header; it is the highest number in the order table
    // plus one. All 128 entries are searched, including those past the order count.
    EXPECT_EQ(*std::max_element(m.begin() + 952, m.begin() + 1080) + 1, s.patterns);
  }
  EXPECT_EQ(piece(62'951 + 950, 1)[0], 8);  // the sky part waits for order index 7, the last
}

// The table holds 65,024 / 512 = 127 rings of 256 points, each point an x byte and a y byte. Ring
// 0 has every point on the centre, (100, 70).
TEST(Content, RingsAreRoundOnScreenAroundTheirCentre) {
  const auto rings = piece(1'551'096, 65'024);
  for (std::size_t j = 0; j < 256; ++j) {
    EXPECT_EQ(rings[2 * j], 100);
    EXPECT_EQ(rings[2 * j + 1], 70);
  }
  const auto ring = [&](std::size_t k) { return rings.subspan(512 * k, 512); };
  int x0 = 255, x1 = 0, y0 = 255, y1 = 0;
  for (std::size_t j = 0; j < 256; ++j) {
    x0 = std::min<int>(x0, ring(90)[2 * j]), x1 = std::max<int>(x1, ring(90)[2 * j]);
    y0 = std::min<int>(y0, ring(90)[2 * j + 1]), y1 = std::max<int>(y1, ring(90)[2 * j + 1]);
  }
  // Ring 90 has radius 80 across, giving 100 - 80 and 100 + 80. Its height is 80 * 5/6 = 66.7,
  // rounded to 67, which gives rows 70 - 67 = 3 and 70 + 67 = 137.
  EXPECT_EQ(x0, 20);
  EXPECT_EQ(x1, 180);
  // A cell is two pixels by two rows, 10 by 12 units on the 4:3 screen: round rings are 5/6 as tall.
  EXPECT_EQ(y0, 3);
  EXPECT_EQ(y1, 137);
  // Ring 126 reaches 23 rows above row 0: stored modulo 256, where the show's range test drops it.
  EXPECT_EQ(ring(126)[2 * 192 + 1], 256 - 23);
  // Ring 126 reaches 12 columns left of 0: its leftmost points are stored modulo 256.
  EXPECT_EQ(ring(126)[2 * 128], 256 - 12);
}

// Three parts of the block are read: 16-bit texel cells from 322, 160 to a row; 320 ridge bytes
// from 32,001; and 271 bolt words from 32,321, which end exactly at 32,863.
TEST(Content, SkyBlockMapsACeilingOverTheRidge) {
  const auto b = piece(1'371'663, 32'863);
  const int first = le16(b, 322);
  EXPECT_NEAR(first & 0xFF, 5, 2);  // texel column near the top edge
  const auto ridge = b.subspan(32'001, 320);
  EXPECT_GE(*std::min_element(ridge.begin(), ridge.end()), 106);
  EXPECT_LE(*std::max_element(ridge.begin(), ridge.end()), 170);
  // Below the ridge line every cell is 0 (not drawn).
  for (int c = 0; c < 160; ++c) {
    // A cell spans two ridge columns, so the smaller row, the higher point, decides. Rounding up
    // picks the first cell row that starts at or below `top`: a ridge of 106 gives top 101 and r =
    // 51, which starts at row 102.
    const int top = std::min(ridge[std::size_t(2 * c)], ridge[std::size_t(2 * c + 1)]) - 5;
    for (int r = (top + 1) / 2; r < 90; ++r)
      ASSERT_EQ(le16(b, 322 + std::size_t(320 * r + 2 * c)), 0) << c << "," << r;
  }
  // Bolt words are screen offsets, row * 320 + column, so the quotient is the row and the
  // remainder the column.
  const int bolt_first = le16(b, 32'321), bolt_last = le16(b, 32'321 + 2 * 270);
  EXPECT_EQ(bolt_first / 320, 0);
  EXPECT_EQ(bolt_last / 320, 145);
  EXPECT_NEAR(bolt_first % 320, 221, 30);
}

// The show clears the screen to entry 0 and draws no sky cell below the ridge, so entry 0 is the ground; the
// ridge line is entries 53, 49 and 48 from the top, three rows from five above each column's table row.
TEST(Content, SkyGroundAndRidgeStandApartAndTheCloudsMeetTheRidge) {
  constexpr std::size_t k_texture = 1'404'526;
  const auto colour = [&](int entry) { return piece(k_texture + 18 + 3 * std::size_t(entry), 3); };
  const auto distance = [&](int a, int b) {
    const auto x = colour(a), y = colour(b);
    return std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]);
  };
  std::set<int> texels;
  for (uint8_t t : piece(k_texture + 786, 65'536)) texels.insert(t);
  EXPECT_EQ(texels.count(0), 0u) << "the ground's entry is also a sky colour";
  const auto nearest_sky = [&](int entry) {
    int nearest = 1 << 30;
    for (int t : texels)
      if (t != entry) nearest = std::min(nearest, distance(entry, t));
    return nearest;
  };
  EXPECT_GE(nearest_sky(0), 120);  // the ground against every colour of the sky
  for (int ridge : {53, 49, 48}) EXPECT_GE(nearest_sky(ridge), 80) << ridge;
  EXPECT_GE(distance(53, 0), 90);               // the ridge's lit top row against the ground
  EXPECT_GT(distance(49, 0), distance(48, 0));  // and it darkens into the ground
  // The clouds reach down to the ridge line's top row in both columns of every cell: no row of the ground
  // shows between the sky and the ridge.
  const auto b = piece(1'371'663, 32'863);
  const auto ridge = b.subspan(32'001, 320);
  int gaps = 0, first_gap = -1;
  for (int c = 0; c < 160; ++c) {
    int end = 0;  // the first cell row not drawn
    while (end < 90 && le16(b, 322 + std::size_t(320 * end + 2 * c)) != 0) ++end;
    for (const int x : {2 * c, 2 * c + 1}) {
      if (2 * end >= ridge[std::size_t(x)] - 5) continue;
      if (gaps++ == 0) first_gap = x;
    }
  }
  EXPECT_EQ(gaps, 0) << "columns with the ground between the clouds and the ridge, the first " << first_gap;
}

TEST(Content, TexturesKeepToTheirIndexRanges) {
  const auto tunnel = piece(1'484'774 + 786, 65'536);
  EXPECT_GE(*std::min_element(tunnel.begin(), tunnel.end()), 95);
  EXPECT_LE(*std::max_element(tunnel.begin(), tunnel.end()), 175);
  const auto letters = piece(1'616'120 + 786, 65'536);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    ASSERT_LE(letters[i], 16) << i;
    const std::size_t row = i / 256;
    if (row < 50 || row > 200) {
      ASSERT_EQ(letters[i], 0) << i;
    }
  }
  // An all-zero texture would pass the range checks above; this one demands visible lettering.
  EXPECT_GT(std::count_if(letters.begin(), letters.end(), [](uint8_t v) { return v > 8; }), 3000);
  const auto backdrop = piece(1'306'877 + 786, 64'000);
  EXPECT_EQ(std::count(backdrop.begin(), backdrop.end(), 255), 0);
}

// The set merges equal frames, so it reaches seven only if no two are alike.
TEST(Content, GreyFramesAreSevenDifferentSteps) {
  std::set<std::vector<uint8_t>> frames;
  for (std::size_t k = 0; k < 7; ++k) {
    const auto f = piece(1'082'877 + 32'000 * k, 32'000);
    frames.insert(std::vector<uint8_t>(f.begin(), f.end()));
  }
  EXPECT_EQ(frames.size(), 7u);
}

TEST(Content, PackedFramesPutTheFirstPixelInTheLowNibble) {
  art::Picture frame(4, 1);
  // 10 and 5 pack to 5 << 4 | 10 = 0x5A, and 0 and 15 to 0xF0.
  frame.pixels = {10, 5, 0, 15};
  EXPECT_EQ(art::pack_nibbles(frame), (std::vector<uint8_t>{0x5A, 0xF0}));
}

// A full turn is 65,536 angle units, and 1.0 is also 65,536. The integer 65536 / 12 is 5461, a
// third of a unit short of 30 degrees, which lowers the sine by nearly 2; hence the tolerance.
TEST(FixedMath, SineTableHitsItsDocumentedPoints) {
  EXPECT_EQ(art::sine(0), 0);
  EXPECT_EQ(art::sine(16384), 65536);
  EXPECT_EQ(art::sine(49152), -65536);
  EXPECT_NEAR(art::sine(8192), 46341, 2);        // sin 45 degrees
  EXPECT_NEAR(art::sine(65536 / 12), 32768, 2);  // sin 30 degrees
  EXPECT_EQ(art::cosine(0), 65536);
  EXPECT_EQ(art::isqrt(1'000'000), 1000u);
  EXPECT_EQ(art::isqrt(999'999), 999u);
}

// Coordinates have 65,536 steps to a unit, so a period of 8 is a shift of 524,288. noise2 is
// shifted along x and fbm2 along y.
TEST(FixedMath, TilingNoiseRepeatsOverItsPeriod) {
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(art::noise2(1000, y * 30000, 8, 3), art::noise2(1000 + 8 * 65536, y * 30000, 8, 3));
    EXPECT_EQ(art::fbm2(1000, y * 30000, 4, 8, 3), art::fbm2(1000, y * 30000 + 8 * 65536, 4, 8, 3));
  }
}

}  // namespace
}  // namespace zorvante
