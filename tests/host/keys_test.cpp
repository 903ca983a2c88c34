// The prompt's key from host input: the key table, escape sequences, and keys read from a pipe.
#include "host/system/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zorvante {
namespace {

DecodedKey decode(std::string_view bytes) {
  const std::vector<uint8_t> v(bytes.begin(), bytes.end());
  return decode_key(v);
}

TEST(DecodeKey, CharactersGiveTheirKeyAndCode) {
  struct Case {
    std::string_view bytes;
    uint16_t key;
  };
  // Entries that share a high byte differ in the low one: a is 0x1E61, A is 0x1E41 and byte 0x01
  // is 0x1E01.
  const Case cases[] = {
      {" ", 0x3920},    {"\r", 0x1C0D},   {"\n", 0x1C0D}, {"\x1b", 0x011B}, {"\t", 0x0F09},
      {"\x08", 0x0E08}, {"\x7f", 0x0E08}, {"0", 0x0B30},  {"1", 0x0231},    {"7", 0x0837},
      {"8", 0x0938},    {"9", 0x0A39},    {"a", 0x1E61},  {"A", 0x1E41},    {"q", 0x1071},
      {"z", 0x2C7A},    {"M", 0x324D},    {"/", 0x352F},  {"!", 0x0221},    {"\x01", 0x1E01},
      {"\x04", 0x2004},
  };
  for (const Case& c : cases) {
    const DecodedKey d = decode(c.bytes);
    EXPECT_EQ(d.key, c.key) << "bytes " << int(uint8_t(c.bytes[0]));
    EXPECT_EQ(d.bytes, 1u);
  }
}

TEST(DecodeKey, KeysWithoutACharacterGiveCodeZero) {
  struct Case {
    std::string_view bytes;
    uint16_t key;
    std::size_t length;
  };
  // An unknown or cut-short sequence gives key 0 but still uses up its bytes, so the 99 in the
  // middle is not read as typed digits.
  const Case cases[] = {
      {"\x1b[A", 0x4800, 3},   {"\x1b[D", 0x4B00, 3},   {"\x1bOP", 0x3B00, 3},  {"\x1b[15~", 0x3F00, 5},
      {"\x1b[21~", 0x4400, 5}, {"\x1b[24~", 0x8600, 5}, {"\x1b[3~", 0x5300, 4}, {"\x1b[1;5C", 0x4D00, 6},
      {"\x1b[99~", 0x0000, 5}, {"\x1b[1", 0x0000, 3},  // cut short: what there is
  };
  for (const Case& c : cases) {
    const DecodedKey d = decode(c.bytes);
    EXPECT_EQ(d.key, c.key) << c.bytes.substr(1);
    EXPECT_EQ(d.key & 0xFF, 0) << c.bytes.substr(1);
    EXPECT_EQ(d.bytes, c.length) << c.bytes.substr(1);
  }
  // What follows a sequence is the next key.
  EXPECT_EQ(decode("\x1b[Bx").bytes, 3u);
  EXPECT_EQ(decode("\x1bx").key, 0x011B);
}

TEST(KeyInput, KeysFromAPipeUntilItsEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string typed = "x\x1b[A\n";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), ssize_t(typed.size()));
  // Closing the write end gives the reader an end of input after the five bytes; a read of an
  // empty pipe still open for writing would wait.
  close(fds[1]);
  KeyInput input(fds[0]);
  EXPECT_FALSE(input.is_terminal());
  EXPECT_EQ(input.next_key(), 0x2D78);
  EXPECT_EQ(input.next_key(), 0x4800);
  EXPECT_EQ(input.next_key(), 0x1C0D);
  EXPECT_EQ(input.next_key(), std::nullopt);
  EXPECT_EQ(input.next_key(), std::nullopt);
  close(fds[0]);
}

}  // namespace
}  // namespace zorvante
