// The glyph blob in the built file, read by a parser of its own: the dispatcher, the table, the zero
// gap, and each routine's four plane sections ending in the advance of its glyph.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/tools/builder_support.h"

namespace zorvante {
namespace {

constexpr std::size_t k_blob_at = 339'301, k_blob_size = 28'384;
// Advances in pixels: A to Z, 0 to 9, space.
constexpr std::array<int, 37> k_advance{16, 16, 16, 16, 16, 12, 16, 16, 4,  12, 16, 12, 16,
                                        16, 16, 16, 16, 16, 16, 16, 16, 16, 20, 16, 16, 16,
                                        16, 8,  12, 16, 16, 16, 16, 16, 12, 16, 12};

struct Pixel {
  int row, column;
  uint8_t colour;
};

struct Glyph {
  int advance = -1;
  std::size_t end = 0;
  int stores = 0;
  std::vector<Pixel> pixels;  // where each store lands: displacement row * 80 + column / 4, in its plane
  bool ok = false;
};

// Walks one routine as a state machine over its byte forms.
Glyph walk(std::span<const uint8_t> blob, std::size_t at) {
  Glyph g;
  const auto is = [&](std::initializer_list<uint8_t> bytes) {
    if (at + bytes.size() > blob.size()) return false;
    std::size_t i = at;
    for (uint8_t v : bytes)
      if (blob[i++] != v) return false;
    at = i;
    return true;
  };
  for (int plane = 0; plane < 4; ++plane) {
    const uint8_t mask = uint8_t(1 << plane);
    if (!is({0xBA, 0xC4, 0x03, 0xB8, 0x02, mask, 0xEF})) return g;
    for (;;) {
      if (at + 2 > blob.size() || blob[at] != 0xB0) return g;
      const uint8_t colour = blob[at + 1];
      at += 2;
      if (colour == 0xFF) break;
      if (colour < 0xF2 || colour == 0xF8 || colour == 0xFF) return g;
      int run = 0;
      while (at + 4 <= blob.size() && blob[at] == 0x88 && blob[at + 1] == 0x85) {
        const int displacement = blob[at + 2] | blob[at + 3] << 8;
        g.pixels.push_back({displacement / 80, 4 * (displacement % 80) + plane, colour});
        at += 4;
        ++run;
      }
      if (run == 0) return g;
      g.stores += run;
    }
  }
  if (at + 4 > blob.size() || blob[at] != 0xB8 || blob[at + 2] != 0 || blob[at + 3] != 0xCB) return g;
  g.advance = blob[at + 1] * 4;
  g.end = at + 4;
  g.ok = true;
  return g;
}

TEST(GlyphBlob, FollowsTheRoutineGrammarWithTheGlyphsAdvances) {
  const auto blob = test::piece(k_blob_at, k_blob_size);
  const std::array<uint8_t, 6> dispatcher{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
  EXPECT_TRUE(std::equal(dispatcher.begin(), dispatcher.end(), blob.begin()));
  for (std::size_t i = 80; i < 134; ++i) EXPECT_EQ(blob[i], 0) << "gap byte " << i;
  std::size_t expected_start = 134;
  for (std::size_t g = 0; g < 37; ++g) {
    SCOPED_TRACE(g);
    const std::size_t start = std::size_t(test::le16(blob, 6 + 2 * g));
    EXPECT_EQ(start, expected_start);
    const Glyph glyph = walk(blob, start);
    ASSERT_TRUE(glyph.ok);
    EXPECT_EQ(glyph.advance, k_advance[g]);
    EXPECT_EQ(glyph.stores == 0, g == 36);  // only the space has no ink
    expected_start = glyph.end;
  }
  EXPECT_EQ(expected_start, k_blob_size);  // the last routine ends at the blob's end
}

// On the grey ramp the title and the credits set, entry 240 + k shows grey 4k of 63. A row of a glyph whose
// ink averages below a quarter of white all but vanishes on a black screen: a crossbar in a dark band of
// the chrome turns H into two I's and A into an arch.
TEST(GlyphBlob, EveryRowOfEveryGlyphShowsOnABlackScreen) {
  const auto blob = test::piece(k_blob_at, k_blob_size);
  for (std::size_t g = 0; g < 36; ++g) {
    const Glyph glyph = walk(blob, std::size_t(test::le16(blob, 6 + 2 * g)));
    ASSERT_TRUE(glyph.ok) << g;
    std::array<int, 29> sum{}, count{};
    for (const Pixel& p : glyph.pixels) {
      ASSERT_LT(p.row, 29) << g;
      sum[std::size_t(p.row)] += 4 * (p.colour - 240);
      ++count[std::size_t(p.row)];
    }
    for (std::size_t row = 0; row < 29; ++row) {
      if (count[row] == 0) continue;
      EXPECT_GE(sum[row], 16 * count[row])
          << "glyph " << g << " row " << row << ": mean grey " << sum[row] / count[row] << " of 63";
    }
  }
}

}  // namespace
}  // namespace zorvante
