// The console font reader: PSF 1 and 2 with their Unicode tables put in code page 437 order, a font without a
// table taken as it is, and the files it must refuse.
#include "host/window/console_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "session/cp437.h"

namespace zorvante {
namespace {

// Glyph g of a fixture is 16 bytes of (g + 1): easy to tell apart.
std::vector<uint8_t> glyphs(int count) {
  std::vector<uint8_t> g;
  for (int i = 0; i < count; ++i) g.insert(g.end(), 16, uint8_t(i + 1));
  return g;
}

uint8_t glyph_byte(const ConsoleFont& f, int c) {
  return f.rows[std::size_t(c * 16 + 5)];
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A PSF1 font of 256 glyphs whose table maps glyph 10 to 'A', glyph 20 to U+2592 (0xB1) and, as the second
// code of glyph 30, U+263A (0x01); glyph 40 has 'B' only inside a sequence, which does not count.
std::vector<uint8_t> psf1_fixture() {
  std::vector<uint8_t> b = {0x36, 0x04, 0x02, 16};
  const std::vector<uint8_t> g = glyphs(256);
  b.insert(b.end(), g.begin(), g.end());
  for (int i = 0; i < 256; ++i) {
    if (i == 10) put16(b, 'A');
    if (i == 20) put16(b, 0x2592);
    if (i == 30) {
      put16(b, 0x0416);
      put16(b, 0x263A);
    }
    if (i == 40) {
      put16(b, 0xFFFE);
      put16(b, 'B');
    }
    put16(b, 0xFFFF);
  }
  return b;
}

TEST(ConsoleFont, Psf1TablePutsGlyphsInCodePage437Order) {
  std::string error;
  const auto f = parse_psf_font(psf1_fixture(), error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(glyph_byte(f->font, 'A'), 11);
  EXPECT_EQ(glyph_byte(f->font, 0xB1), 21);
  EXPECT_EQ(glyph_byte(f->font, 0x01), 31);
  // 'B' appears only in a sequence: no glyph, an outlined box.
  EXPECT_EQ(glyph_byte(f->font, 'B'), 0x42);
  EXPECT_EQ(f->missing, 256 - 3 - 3) << "all but A, 0xB1 and 0x01, and the three blanks";
  for (const int blank : {0, int(' '), 0xFF}) EXPECT_EQ(glyph_byte(f->font, blank), 0) << blank;
}

TEST(ConsoleFont, Psf2Utf8TableAndAFontWithoutATable) {
  std::vector<uint8_t> b = {0x72, 0xB5, 0x4A, 0x86};
  put32(b, 0);
  put32(b, 32);
  put32(b, 1);  // has a table
  put32(b, 3);
  put32(b, 16);
  put32(b, 16);
  put32(b, 8);
  const std::vector<uint8_t> g = glyphs(3);
  b.insert(b.end(), g.begin(), g.end());
  // Glyph 0: 'x'; glyph 1: U+03C0 (0xE3) in two bytes; glyph 2: U+2261 (0xF0) in three.
  for (const std::vector<uint8_t>& codes :
       std::vector<std::vector<uint8_t>>{{'x'}, {0xCF, 0x80}, {0xE2, 0x89, 0xA1}}) {
    b.insert(b.end(), codes.begin(), codes.end());
    b.push_back(0xFF);
  }
  std::string error;
  const auto f = parse_psf_font(b, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(glyph_byte(f->font, 'x'), 1);
  EXPECT_EQ(glyph_byte(f->font, 0xE3), 2);
  EXPECT_EQ(glyph_byte(f->font, 0xF0), 3);

  // Without a table the glyphs are taken to be in code page 437 order already.
  std::vector<uint8_t> plain = {0x36, 0x04, 0x00, 16};
  const std::vector<uint8_t> g256 = glyphs(256);
  plain.insert(plain.end(), g256.begin(), g256.end());
  const auto p = parse_psf_font(plain, error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(glyph_byte(p->font, 'A'), 'A' + 1);
  EXPECT_EQ(glyph_byte(p->font, 0xDB), uint8_t(0xDB + 1));
  EXPECT_EQ(p->missing, 0);
}

TEST(ConsoleFont, FilesItRefuseSayWhy) {
  std::vector<uint8_t> short_glyphs = {0x36, 0x04, 0x00, 14};
  std::vector<uint8_t> cut = psf1_fixture();
  cut.resize(1000);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string_view says;
  };
  const Case cases[] = {
      {{'h', 'e', 'l', 'l', 'o'}, "not a PSF"},
      {{}, "not a PSF"},
      {short_glyphs, "8x14"},
      {cut, "ends inside"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_psf_font(c.bytes, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(ConsoleFont, ReadsPlainAndMissingFiles) {
  const auto path =
      std::filesystem::temp_directory_path() / ("zorvante-font-" + std::to_string(getpid()) + ".psf");
  const std::vector<uint8_t> bytes = psf1_fixture();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string error;
  const auto f = read_psf_font(path, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(glyph_byte(f->font, 'A'), 11);
  std::filesystem::remove(path);
  EXPECT_FALSE(read_psf_font(path, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
}  // namespace zorvante
