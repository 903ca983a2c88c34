// Code page 437 as UTF-8, and the console's CR LF turned into the terminal's newline.
#include "session/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorvante {
namespace {

TEST(Cp437, DocumentedCharacters) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  // Bytes below 0x20 give the symbols of the code page and not control characters, and 0x00 gives
  // a space.
  const Case cases[] = {
      {0xFE, "\u25A0"}, {0x41, "A"},      {0x7E, "~"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9B, "\u00A2"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xCD, "\u2550"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xE3, "\u03C0"}, {0xF9, "\u2219"}, {0xFA, "\u00B7"}, {0xFF, "\u00A0"},
      {0x01, "\u263A"}, {0x03, "\u2665"}, {0x1A, "\u2192"}, {0x00, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437_to_utf8(c.byte), c.utf8) << "byte " << int(c.byte);
}

TEST(Cp437, EveryByteIsOneWellFormedCharacterAndOnlyTheBlanksShareOne) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const std::string s = cp437_to_utf8(uint8_t(b));
    ASSERT_FALSE(s.empty());
    const auto lead = uint8_t(s[0]);
    // The lead byte tells the length: one, two or three bytes. Any other lead, such as that of a
    // four-byte character, gives 0 and fails the size check.
    const std::size_t expected = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    ASSERT_EQ(s.size(), expected) << "byte " << b;
    // Takes the payload bits of the lead, then six from each byte that follows. 0xFE is E2 96 A0,
    // which decodes to 0x25A0.
    char32_t u = expected == 1 ? lead : expected == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    for (std::size_t i = 1; i < s.size(); ++i) {
      ASSERT_EQ(uint8_t(s[i]) & 0xC0, 0x80) << "byte " << b;
      u = u << 6 | (uint8_t(s[i]) & 0x3Fu);
    }
    EXPECT_EQ(u, k_cp437[std::size_t(b)]) << "byte " << b;
    EXPECT_GE(u, 0x20u) << "byte " << b << " would be a terminal control";
    // Byte 0 is left out because it gives a space, as 0x20 does. 0xFF is a no-break space, a
    // different character.
    if (b != 0) {
      EXPECT_TRUE(seen.insert(u).second) << "byte " << b;
    }
  }
}

// Does not call finish(), so a CR at the end of the input stays held inside the ConsoleText.
std::string feed(ConsoleText& t, std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += t.put(uint8_t(c));
  return out;
}

TEST(ConsoleText, CrLfIsOneNewlineAndOtherControlsKeepTheirMeaning) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // In "x\r\r\ny" the second CR releases the first one as it is, then joins the LF into one
  // newline.
  const Case cases[] = {
      {"ab\r\ncd\r\n", "ab\ncd\n"}, {"a\nb", "a\nb"},         {"12\r34", "12\r34"},
      {"x\r\r\ny", "x\r\ny"},       {"\xFE ok", "\u25A0 ok"}, {"bell\a back\b", "bell\a back\b"},
  };
  for (const Case& c : cases) {
    ConsoleText t;
    EXPECT_EQ(feed(t, c.in) + t.finish(), c.out) << c.in;
  }
}

TEST(ConsoleText, ACrAtTheEndWaitsForWhatFollows) {
  ConsoleText t;
  EXPECT_EQ(feed(t, "end\r"), "end");
  EXPECT_EQ(t.put('\n'), "\n");
  EXPECT_EQ(feed(t, "last\r"), "last");
  // finish() gives out the held CR and forgets it, so a second call returns nothing.
  EXPECT_EQ(t.finish(), "\r");
  EXPECT_EQ(t.finish(), "");
}

}  // namespace
}  // namespace zorvante
