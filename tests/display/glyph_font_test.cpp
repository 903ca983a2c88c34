#include "display/glyph_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/font/glyph_blob.h"
#include "tools/font/glyph_encoder.h"
#include "tools/font/glyph_image.h"

namespace zorvante {
namespace {

// --- glyph_index over every byte -------------------------------------------------------------------------

struct IndexRange {
  uint8_t first, last;  // bytes
  uint8_t first_glyph;  // glyph of `first`; the range counts up by one per byte
};

// What the 8-bit rule gives, range by range, as the font's users rely on it.
constexpr IndexRange k_index_ranges[] = {
    {0x41, 0x5A, 0},   // 'A'..'Z'
    {0x61, 0x7A, 0},   // 'a'..'z' draw as capitals
    {0x30, 0x39, 26},  // '0'..'9'
    {0x20, 0x20, 36},  // space
    {0x5B, 0x60, 26},  // '[' .. '`': digits 0 to 5
    {0x7B, 0x80, 26},  // '{' .. 0x80: digits 0 to 5
    {0x81, 0xA0, 0},   // from 0x81 on, letters and digits 0 to 5 repeat every 32 codes
    {0xA1, 0xC0, 0},  {0xC1, 0xE0, 0}, {0xE1, 0xFF, 0}, {0x21, 0x2F, 11},  // '!' .. '/': L to Z
    {0x16, 0x1F, 0},                                                       // A to J
};

TEST(GlyphIndex, EveryByteFollowsTheRangesOfTheRule) {
  std::array<bool, 256> covered{};
  for (const IndexRange& range : k_index_ranges) {
    for (int c = range.first; c <= range.last; ++c) {
      SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << c);
      EXPECT_FALSE(covered[std::size_t(c)]);
      covered[std::size_t(c)] = true;
      EXPECT_EQ(glyph_index(uint8_t(c)), range.first_glyph + (c - range.first));
    }
  }
  // The bytes left over name no glyph: 0x01 to 0x15, ':' to '@', and 0 (8-bit 0 - 0x16).
  for (int c = 0; c < 256; ++c) {
    if (covered[std::size_t(c)]) continue;
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << c);
    EXPECT_TRUE(c <= 0x15 || (c >= 0x3A && c <= 0x40));
    EXPECT_GT(glyph_index(uint8_t(c)), k_space_glyph);
  }
  EXPECT_EQ(glyph_index(0x00), 0xEA);
  EXPECT_EQ(glyph_index(0x15), 0xFF);
  EXPECT_EQ(glyph_index(0x3A), 0x3A);
  EXPECT_EQ(glyph_index(0x40), 0x40);
}

// --- the reader on small hand-made blobs
// ---------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

void plane_select(Bytes& b, uint8_t mask) {
  b.insert(b.end(), {0xBA, 0xC4, 0x03, 0xB8, 0x02, mask, 0xEF});
}
void colour(Bytes& b, uint8_t c) {
  b.insert(b.end(), {0xB0, c});
}
void store(Bytes& b, uint16_t d) {
  b.insert(b.end(), {0x88, 0x85, uint8_t(d & 0xFF), uint8_t(d >> 8)});
}
void close_plane(Bytes& b) {
  b.insert(b.end(), {0xB0, 0xFF});
}
void give_advance(Bytes& b, uint8_t a) {
  b.insert(b.end(), {0xB8, a, 0x00, 0xCB});
}

// Glyph g stores one pixel in plane g mod 4 at row g mod 29 (colour 0xF2 + g mod 12, skipping 0xF8), and
// a second run in plane 3 at byte column 1 for the glyphs with an advance of 2; the space stores nothing.
struct Fixture {
  Bytes blob;
  std::array<std::size_t, k_font_glyph_count> start{};
};

uint8_t fixture_colour(std::size_t g) {
  const uint8_t c = uint8_t(0xF2 + g % 12);
  return c >= 0xF8 ? uint8_t(c + 1) : c;
}

Fixture make_fixture() {
  Fixture f;
  f.blob = {0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06};
  f.blob.resize(134, 0);
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    f.start[g] = f.blob.size();
    f.blob[6 + 2 * g] = uint8_t(f.blob.size() & 0xFF);
    f.blob[7 + 2 * g] = uint8_t(f.blob.size() >> 8);
    const uint8_t advance = g % 2 == 0 ? 1 : 2;
    for (uint8_t plane = 0; plane < 4; ++plane) {
      plane_select(f.blob, uint8_t(1 << plane));
      if (g != k_space_glyph && plane == g % 4) {
        colour(f.blob, fixture_colour(g));
        store(f.blob, uint16_t((g % 29) * 80));
      }
      if (g != k_space_glyph && plane == 3 && advance == 2) {
        colour(f.blob, 0xFE);
        store(f.blob, 1);
        store(f.blob, 81);
      }
      close_plane(f.blob);
    }
    give_advance(f.blob, advance);
  }
  return f;
}

TEST(GlyphBlobReader, HandMadeBlobDecodesIntoPlaneListsAndAdvances) {
  const Fixture f = make_fixture();
  const GlyphFontResult result = parse_glyph_code(f.blob);
  ASSERT_TRUE(result.font) << result.error;
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    SCOPED_TRACE(testing::Message() << "glyph " << g);
    const Glyph& glyph = result.font->glyphs[g];
    EXPECT_EQ(glyph.advance, g % 2 == 0 ? 1 : 2);
    for (std::size_t plane = 0; plane < 4; ++plane) {
      std::vector<GlyphStore> expected;
      if (g != k_space_glyph && plane == g % 4)
        expected.push_back({uint16_t((g % 29) * 80), fixture_colour(g)});
      if (g != k_space_glyph && plane == 3 && g % 2 == 1) {
        expected.push_back({1, 0xFE});
        expected.push_back({81, 0xFE});
      }
      EXPECT_EQ(glyph.planes[plane], expected) << "plane " << plane;
    }
  }
}

struct Fault {
  const char* name;
  std::function<void(Fixture&)> damage;
  const char* message;  // part of the error line
};

// The displacement field of glyph g's first store: after g mod 4 empty sections (select and close, 9 bytes
// each), its own plane select (7), B0 c (2) and 88 85 (2).
std::size_t first_displacement(const Fixture& f, std::size_t g) {
  return f.start[g] + 9 * (g % 4) + 11;
}

const Fault k_faults[] = {
    {"truncated last routine", [](Fixture& f) { f.blob.erase(f.blob.end() - 3, f.blob.end()); }, "cut off"},
    {"truncated inside a store",
     [](Fixture& f) {
       f.blob.erase(f.blob.begin() + std::ptrdiff_t(first_displacement(f, 35) + 1), f.blob.end());
     },
     "glyph 35 ('9'): routine cut off"},
    {"blob shorter than its table", [](Fixture& f) { f.blob.erase(f.blob.begin() + 100, f.blob.end()); },
     "too short"},
    {"plane mask of two planes", [](Fixture& f) { f.blob[f.start[5] + 5] = 0x03; },
     "selects no single plane"},
    {"plane mask zero", [](Fixture& f) { f.blob[f.start[0] + 5] = 0x00; }, "selects no single plane"},
    {"planes out of order", [](Fixture& f) { f.blob[f.start[7] + 5] = 0x02; }, "the planes go 0, 1, 2, 3"},
    {"plane select through another port", [](Fixture& f) { f.blob[f.start[3] + 1] = 0xC0; },
     "expected the plane 0 select"},
    {"displacement below the cell",
     [](Fixture& f) {
       const std::size_t at = first_displacement(f, 2);
       f.blob[at] = uint8_t((29 * 80) & 0xFF);
       f.blob[at + 1] = uint8_t((29 * 80) >> 8);
     },
     "row 29"},
    {"displacement right of the advance", [](Fixture& f) { f.blob[first_displacement(f, 4)] = 1; },
     "byte column 1"},
    {"displacement wrapping the segment",
     [](Fixture& f) {
       f.blob[first_displacement(f, 6)] = 0xFF;
       f.blob[first_displacement(f, 6) + 1] = 0xFF;
     },
     "outside the glyph's cell"},
    {"dispatch entry beyond the blob",
     [](Fixture& f) {
       f.blob[6 + 2 * 20] = 0xFF;
       f.blob[7 + 2 * 20] = 0xFF;
     },
     "outside the"},
    {"dispatch entry inside the previous routine",
     [](Fixture& f) { f.blob[6 + 2 * 1] = uint8_t(f.blob[6 + 2 * 1] - 4); }, "must start at"},
    {"first dispatch entry into the table", [](Fixture& f) { f.blob[6] = 6; }, "dispatch entry of glyph 0"},
    {"missing B0 FF",
     [](Fixture& f) {
       f.blob.erase(f.blob.begin() + std::ptrdiff_t(f.start[10] + 7),
                    f.blob.begin() + std::ptrdiff_t(f.start[10] + 9));
     },
     "expected a colour B0 c or the close B0 FF"},
    {"colour with no store",
     [](Fixture& f) {
       const std::size_t at = f.start[1] + 7;  // glyph 1: plane 0 is empty
       f.blob.insert(f.blob.begin() + std::ptrdiff_t(at), {0xB0, 0xF5});
     },
     "followed by no store"},
    {"store through another register", [](Fixture& f) { f.blob[first_displacement(f, 8) - 1] = 0x86; },
     "expected a store"},
    {"unknown byte in a section", [](Fixture& f) { f.blob[f.start[9] + 7] = 0x90; }, "found 90"},
    {"near return instead of far", [](Fixture& f) { f.blob[f.start[12] - 1] = 0xC3; }, "expected the return"},
    {"advance 0", [](Fixture& f) { f.blob[f.start[13] - 3] = 0; }, "advance 0"},
    {"advance 6", [](Fixture& f) { f.blob[f.start[13] - 3] = 6; }, "advance 6"},
    {"bytes after the last routine", [](Fixture& f) { f.blob.push_back(0xCB); }, "the last routine ends at"},
    {"damaged dispatcher", [](Fixture& f) { f.blob[2] = 0x90; }, "dispatcher"},
    {"non-zero byte before the routines", [](Fixture& f) { f.blob[133] = 1; }, "byte 133"},
};

class GlyphBlobFault : public testing::TestWithParam<Fault> {};

TEST_P(GlyphBlobFault, IsRejectedWithAClearLine) {
  Fixture f = make_fixture();
  GetParam().damage(f);
  const GlyphFontResult result = parse_glyph_code(f.blob);
  EXPECT_FALSE(result.font);
  EXPECT_NE(result.error.find(GetParam().message), std::string::npos) << result.error;
  EXPECT_EQ(result.error.find('\n'), std::string::npos);
  EXPECT_EQ(result.error.rfind("glyph blob: ", 0), 0u) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Faults, GlyphBlobFault, testing::ValuesIn(k_faults), [](const auto& fault) {
  std::string name;
  for (const char* c = fault.param.name; *c; ++c) name += std::isalnum(uint8_t(*c)) ? *c : '_';
  return name;
});

TEST(GlyphBlobReader, EveryShorterPrefixIsRejected) {
  const Fixture f = make_fixture();
  for (std::size_t size = 0; size < f.blob.size(); ++size) {
    const GlyphFontResult result = parse_glyph_code(std::span(f.blob).first(size));
    ASSERT_FALSE(result.font) << size << " bytes";
    ASSERT_FALSE(result.error.empty()) << size << " bytes";
  }
}

// Damage anywhere gives a font or one error line, never a read outside the blob (run under the sanitizers).
TEST(GlyphBlobReader, AnyDamagedByteGivesAFontOrAnError) {
  const Fixture f = make_fixture();
  std::size_t rejected = 0;
  for (std::size_t at = 0; at < f.blob.size(); ++at) {
    for (int value : {0x00, 0x01, 0x88, 0xB0, 0xFF}) {
      if (f.blob[at] == value) continue;
      Bytes damaged = f.blob;
      damaged[at] = uint8_t(value);
      const GlyphFontResult result = parse_glyph_code(damaged);
      ASSERT_NE(bool(result.font), !result.error.empty()) << "byte " << at;
      if (!result.font) ++rejected;
    }
  }
  // Only changes of a colour or of a displacement inside the cell leave the grammar intact.
  EXPECT_GT(rejected, f.blob.size() * 3);
}

TEST(GlyphBlobReader, DataFileBlobMustHaveItsExactSize) {
  const Fixture f = make_fixture();
  const GlyphFontResult result = parse_glyph_blob(f.blob);
  EXPECT_FALSE(result.font);
  EXPECT_NE(result.error.find("not 28384"), std::string::npos) << result.error;
}

// --- the font the data builder writes --------------------------------------------------------------------

struct FontEntry {
  char character;
  int advance_px;
  int ink_left, ink_right;  // -1 for no ink
  int ink_bottom;
};

// The measures text layout depends on: advances, and the box the ink stays in.
constexpr FontEntry k_font[] = {
    {'A', 16, 0, 12, 26},  {'B', 16, 0, 11, 26}, {'C', 16, 0, 12, 26}, {'D', 16, 0, 12, 26},
    {'E', 16, 0, 11, 26},  {'F', 12, 0, 10, 26}, {'G', 16, 0, 12, 26}, {'H', 16, 0, 11, 26},
    {'I', 4, 0, 2, 26},    {'J', 12, 0, 8, 26},  {'K', 16, 0, 12, 26}, {'L', 12, 0, 10, 26},
    {'M', 16, 0, 14, 26},  {'N', 16, 1, 12, 26}, {'O', 16, 0, 14, 26}, {'P', 16, 0, 11, 26},
    {'Q', 16, 0, 14, 28},  {'R', 16, 0, 11, 26}, {'S', 16, 0, 12, 26}, {'T', 16, 0, 12, 26},
    {'U', 16, 0, 11, 26},  {'V', 16, 0, 12, 26}, {'W', 20, 0, 18, 26}, {'X', 16, 0, 12, 26},
    {'Y', 16, 0, 12, 26},  {'Z', 16, 0, 11, 26}, {'0', 16, 1, 13, 26}, {'1', 8, 0, 6, 25},
    {'2', 12, 0, 10, 25},  {'3', 16, 0, 12, 26}, {'4', 16, 0, 12, 25}, {'5', 16, 0, 11, 26},
    {'6', 16, 0, 11, 26},  {'7', 16, 0, 11, 25}, {'8', 12, 0, 11, 26}, {'9', 16, 1, 12, 26},
    {' ', 12, -1, -1, -1},
};

class BuiltFont : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    blob_ = new std::vector<uint8_t>(build_glyph_blob());
    result_ = new GlyphFontResult(parse_glyph_blob(*blob_));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete blob_;
  }
  static const GlyphFont& font() { return *result_->font; }
  void SetUp() override { ASSERT_TRUE(result_->font) << result_->error; }

  static std::vector<uint8_t>* blob_;
  static GlyphFontResult* result_;
};
std::vector<uint8_t>* BuiltFont::blob_ = nullptr;
GlyphFontResult* BuiltFont::result_ = nullptr;

TEST_F(BuiltFont, HasTheExactSizeAndTheSameBytesEveryTime) {
  EXPECT_EQ(blob_->size(), 28'384u);
  EXPECT_EQ(k_glyph_blob_size, k_glyph_blob_bytes);
  EXPECT_EQ(build_glyph_blob(), *blob_);
  // Dispatcher, first routine at 134, last ending at the blob's end (the reader checked the chain).
  EXPECT_EQ(std::vector<uint8_t>(blob_->begin(), blob_->begin() + 6),
            (std::vector<uint8_t>{0xD1, 0xE3, 0x2E, 0xFF, 0x67, 0x06}));
  EXPECT_EQ((*blob_)[6] | (*blob_)[7] << 8, 134);
}

TEST_F(BuiltFont, EveryGlyphKeepsItsAdvanceAndItsInkBox) {
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    const FontEntry& entry = k_font[g];
    SCOPED_TRACE(testing::Message() << "glyph " << g << " '" << entry.character << "'");
    ASSERT_EQ(glyph_index(uint8_t(entry.character)), g);
    const Glyph& glyph = font().glyphs[g];
    EXPECT_EQ(4 * glyph.advance, entry.advance_px);
    int left = 99, right = -1, top = 99, bottom = -1;
    std::size_t stores = 0;
    for (int plane = 0; plane < 4; ++plane) {
      for (const GlyphStore& s : glyph.planes[std::size_t(plane)]) {
        const int x = 4 * (s.offset % 80) + plane;
        const int y = s.offset / 80;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
        ++stores;
        EXPECT_TRUE(s.value >= 0xF2 && s.value <= 0xFE && s.value != 0xF8)
            << "colour 0x" << std::hex << int(s.value) << " at " << std::dec << x << "," << y;
      }
    }
    if (entry.ink_left < 0) {
      EXPECT_EQ(stores, 0u);
      continue;
    }
    EXPECT_GE(left, entry.ink_left);
    EXPECT_LE(right, entry.ink_right);
    EXPECT_EQ(top, 0);
    EXPECT_LE(bottom, entry.ink_bottom);
    // Bold capitals, not specks: the ink fills most of its box's height and width.
    EXPECT_GE(bottom, entry.ink_bottom - 1);
    EXPECT_GE(right - left, (entry.ink_right - entry.ink_left) * 3 / 4);
  }
}

TEST_F(BuiltFont, QReachesRow28AndNothingElseGoesBelowRow26) {
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    int bottom = -1;
    for (const auto& plane : font().glyphs[g].planes) {
      for (const GlyphStore& s : plane) bottom = std::max(bottom, s.offset / 80);
    }
    EXPECT_EQ(bottom == 28, g == glyph_index('Q')) << "glyph " << g << " bottom row " << bottom;
    EXPECT_LE(bottom, 28);
  }
}

TEST_F(BuiltFont, SpaceStoresNothingAndAdvancesThreeColumns) {
  const Glyph& space = font().glyphs[glyph_index(' ')];
  EXPECT_EQ(space.advance, 3);
  for (const auto& plane : space.planes) EXPECT_TRUE(plane.empty());
}

TEST_F(BuiltFont, KavPresentsSpansFortySevenColumns) {
  int columns = 0;
  for (char c : std::string("KAV PRESENTS")) columns += font().glyphs[glyph_index(uint8_t(c))].advance;
  EXPECT_EQ(columns, 47);
}

// One store per ink pixel: drawn in order, the blob leaves exactly the rendered pixels, no pixel is stored
// twice, and each glyph stores the number of pixels its measures give.
TEST_F(BuiltFont, StoresEachDesignedPixelExactlyOnce) {
  const auto rendered = render_glyph_images();
  const auto shaded = shade_glyph_images();
  for (std::size_t g = 0; g < k_font_glyph_count; ++g) {
    SCOPED_TRACE(testing::Message() << "glyph " << g);
    GlyphImage drawn{};
    std::size_t stores = 0;
    for (int plane = 0; plane < 4; ++plane) {
      for (const GlyphStore& s : font().glyphs[g].planes[std::size_t(plane)]) {
        uint8_t& pixel = drawn.colour[std::size_t(s.offset / 80)][std::size_t(4 * (s.offset % 80) + plane)];
        EXPECT_EQ(pixel, 0) << "pixel stored twice at offset " << s.offset << " of plane " << plane;
        pixel = s.value;
        ++stores;
      }
    }
    EXPECT_EQ(stores, k_glyph_metrics[g].pixels);
    EXPECT_EQ(drawn.colour, rendered[g].colour);
    // Fitting the shades to the blob moved no pixel: the ink is the shaded design's.
    for (std::size_t y = 0; y < drawn.colour.size(); ++y) {
      for (std::size_t x = 0; x < drawn.colour[y].size(); ++x)
        ASSERT_EQ(drawn.colour[y][x] == 0, shaded[g].colour[y][x] == 0) << "at " << x << "," << y;
    }
  }
}

// Fitting to fewer runs merges a plane's rarest colour into its nearest shade: the count drops by exactly
// the runs asked, no pixel appears or vanishes, and a plane with one colour is left alone.
TEST(GlyphRunFit, MergesTheRarestShadeOfAPlaneIntoItsNearest) {
  std::array<GlyphImage, 2> images{};
  // Glyph 0, plane 0: three pixels of 0xF9, one of 0xFB, one of 0xF2; plane 1: one colour only.
  images[0].colour[0][0] = images[0].colour[1][0] = images[0].colour[2][0] = 0xF9;
  images[0].colour[3][0] = 0xFB;
  images[0].colour[4][0] = 0xF2;
  images[0].colour[0][1] = 0xFE;
  // Glyph 1, plane 0: two pixels each of 0xF3 and 0xF4.
  images[1].colour[0][4] = images[1].colour[1][4] = 0xF3;
  images[1].colour[2][4] = images[1].colour[3][4] = 0xF4;
  const auto before = images;
  ASSERT_EQ(count_colour_runs(images), 6u);
  EXPECT_FALSE(fit_colour_runs(images, 7));
  EXPECT_EQ(images, before) << "a failed fit changed the images";
  ASSERT_TRUE(fit_colour_runs(images, 5));
  EXPECT_EQ(count_colour_runs(images), 5u);
  // The rarest are single pixels of glyph 0; the darker (0xF2) goes first, to 0xF9, its nearest shade.
  EXPECT_EQ(images[0].colour[4][0], 0xF9);
  EXPECT_EQ(images[0].colour[3][0], 0xFB);
  ASSERT_TRUE(fit_colour_runs(images, 3));
  EXPECT_EQ(count_colour_runs(images), 3u);
  EXPECT_EQ(images[0].colour[3][0], 0xF9);                    // then 0xFB, to the only shade left
  EXPECT_EQ(images[1].colour[0][4], images[1].colour[2][4]);  // a tie goes to one of the two
  EXPECT_EQ(images[0].colour[0][1], 0xFE);                    // the one-colour plane is untouched
  for (std::size_t g = 0; g < images.size(); ++g)
    for (std::size_t y = 0; y < k_glyph_cell_rows; ++y)
      for (std::size_t x = 0; x < k_glyph_cell_columns; ++x)
        EXPECT_EQ(images[g].colour[y][x] == 0, before[g].colour[y][x] == 0);
  EXPECT_FALSE(fit_colour_runs(images, 2)) << "every plane is down to one colour";
}

}  // namespace
}  // namespace zorvante
