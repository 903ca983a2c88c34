// The frame hash against FNV-1a 64 written out byte by byte, on frames where a mistake in the row choice or
// the DAC's place would show; a front end's copy of the picture hashes as its frame does.
#include "session/frame_hash.h"

#include <gtest/gtest.h>

#include <vector>

#include "session/picture.h"

namespace zorvante {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST(FrameHash, IsFnv1aOverTheShownRowsThenTheDac) {
  VgaFrame frame;
  frame.graphics = true;
  std::vector<uint8_t> expected;
  for (int line = 0; line < VgaFrame::k_scanlines; ++line)
    for (int x = 0; x < VgaFrame::k_width; ++x) {
      // Odd scanlines differ from the even ones they repeat, so hashing the wrong line shows.
      const uint8_t v = uint8_t(line % 2 ? 0xEE : (x * 7 + line / 2) & 0xFF);
      frame.pixels[std::size_t(line) * VgaFrame::k_width + std::size_t(x)] = v;
      if (line % 2 == 0) expected.push_back(v);
    }
  for (std::size_t i = 0; i < frame.dac.size(); ++i) {
    frame.dac[i] = uint8_t(i % 64);
    expected.push_back(frame.dac[i]);
  }
  EXPECT_EQ(frame_hash(frame), fnv1a(expected));
  // A front end's copy of the picture hashes alike.
  std::vector<uint8_t> picture(k_picture_pixels);
  copy_picture(frame, picture);
  EXPECT_EQ(picture_hash(picture, frame.dac), frame_hash(frame));
}

TEST(FrameHash, TextIsSixteenLowercaseDigits) {
  EXPECT_EQ(frame_hash_text(0xcbf29ce484222325ull), "cbf29ce484222325");
  EXPECT_EQ(frame_hash_text(0xABull), "00000000000000ab");
}

TEST(FrameHash, AnEmptyFrameIsTheHashOfZeros) {
  const VgaFrame frame;
  EXPECT_EQ(frame_hash(frame), fnv1a(std::vector<uint8_t>(64'000 + 768, 0)));
}

}  // namespace
}  // namespace zorvante
