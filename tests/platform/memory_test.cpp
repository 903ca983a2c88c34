// The real-mode address space: offsets wrap within their segment, linear addresses wrap at 1 MiB, and the
// window at 0xA000 reaches the VGA's planes while the memory around it stays plain RAM.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

TEST(Memory, WordAtTheEndOfASegmentWrapsToItsOffsetZero) {
  Machine m;
  m.memory().write16(0x1000, 0xFFFF, 0xBEEF);
  EXPECT_EQ(m.memory().read8(0x1000, 0xFFFF), 0xEF);
  EXPECT_EQ(m.memory().read8(0x1000, 0x0000), 0xBE);
  EXPECT_EQ(m.memory().read_linear(0x20000),
            0x00);  // the byte after 1000:FFFF in linear terms stays untouched
  EXPECT_EQ(m.memory().read16(0x1000, 0xFFFF), 0xBEEF);

  m.memory().write16(0x1000, 0xFFFE, 0x1234);
  m.memory().write16(0x1000, 0x0000, 0x5678);
  EXPECT_EQ(m.memory().read32(0x1000, 0xFFFE), 0x56781234u);
}

TEST(Memory, BlocksAndFillsWrapWithinTheSegment) {
  Machine m;
  const std::array<uint8_t, 6> bytes{1, 2, 3, 4, 5, 6};
  m.memory().write_block(0x2000, 0xFFFD, bytes);
  EXPECT_EQ(m.memory().read8(0x2000, 0xFFFF), 3);
  EXPECT_EQ(m.memory().read8(0x2000, 0x0000), 4);
  EXPECT_EQ(m.memory().read8(0x2000, 0x0002), 6);
  EXPECT_EQ(m.memory().read_linear(0x30000), 0);
  std::array<uint8_t, 6> back{};
  m.memory().read_block(0x2000, 0xFFFD, back);
  EXPECT_EQ(back, bytes);

  m.memory().fill(0x3000, 0xFFFF, 3, 0x77);
  EXPECT_EQ(m.memory().read8(0x3000, 0xFFFF), 0x77);
  EXPECT_EQ(m.memory().read8(0x3000, 0x0001), 0x77);
  EXPECT_EQ(m.memory().read8(0x3000, 0x0002), 0x00);
  EXPECT_EQ(m.memory().read_linear(0x40000), 0);
}

TEST(Memory, SegmentAndOffsetNameTheSameByteAsAnyOtherPairWithTheSameLinearAddress) {
  Machine m;
  m.memory().write8(0x1234, 0x0010, 0x42);
  EXPECT_EQ(m.memory().read8(0x1235, 0x0000), 0x42);
  EXPECT_EQ(m.memory().read_linear(0x12350), 0x42);
  static_assert(FarPtr{0x1234, 0x0010}.linear() == 0x12350);
}

TEST(Memory, AddressesWrapAtOneMebibyte) {
  Machine m;
  static_assert(FarPtr{0xFFFF, 0x0010}.linear() == 0);
  static_assert(FarPtr{0xFFFF, 0xFFFF}.linear() == 0xFFEF);
  m.memory().write8(0xFFFF, 0x0020, 0x99);  // linear 0x100010, with no A20 line: 0x00010
  EXPECT_EQ(m.memory().read8(0x0000, 0x0010), 0x99);
  m.memory().write8(0x0000, 0xFFEF, 0x55);
  EXPECT_EQ(m.memory().read8(0xFFFF, 0xFFFF), 0x55);
  // A word across the top of memory: its second byte is at the next offset, linear 0 after the wrap.
  m.memory().write16(0xFFFF, 0x000F, 0xA1B2);
  EXPECT_EQ(m.memory().read_linear(0xFFFFF), 0xB2);
  EXPECT_EQ(m.memory().read_linear(0x00000), 0xA1);
  m.memory().write_linear(0x100003, 0x66);
  EXPECT_EQ(m.memory().read_linear(0x3), 0x66);
}

TEST(Memory, WindowAtA000ReachesThePlanesAndNothingElseDoes) {
  Machine m;
  m.bios().set_video_mode(Bios::k_mode_13h);
  m.out16(0x3C4, 0x0604);  // chain-4 off
  m.out16(0x3C4, 0x0F02);  // all planes

  struct Case {
    uint16_t segment, offset;
    uint16_t plane_offset;
  };
  constexpr Case cases[] = {
      {0xA000, 0x0000, 0x0000}, {0xA000, 0xFFFF, 0xFFFF}, {0xA3E8, 0x0000, 0x3E80},
      {0xA4B0, 0x0010, 0x4B10}, {0x9FFF, 0x0010, 0x0000}, {0xAFFF, 0x000F, 0xFFFF},
  };
  uint8_t value = 0x10;
  for (const Case& c : cases) {
    m.memory().write8(c.segment, c.offset, ++value);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(m.vga().plane_byte(p, c.plane_offset), value) << c.segment << ":" << c.offset;
    EXPECT_EQ(m.memory().read8(c.segment, c.offset), value);
  }

  // Just below and just above the window is RAM: a write there leaves the planes alone and reads back.
  ASSERT_TRUE([&] {
    m.bios().set_video_mode(Bios::k_mode_13h);
    return m.vga().all_planes_zero();
  }());
  m.memory().write_linear(0x9FFFF, 0xC1);
  m.memory().write8(0xB000, 0x0000, 0xC2);
  m.memory().write8(0x9000, 0xFFFF, 0xC3);
  EXPECT_TRUE(m.vga().all_planes_zero());
  EXPECT_EQ(m.memory().read_linear(0x9FFFF), 0xC3);
  EXPECT_EQ(m.memory().read_linear(0xB0000), 0xC2);
}

TEST(Memory, InterruptVectorsLiveAtTheBottomOfMemory) {
  Machine m;
  m.set_vector(8, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(m.memory().read16(0, 0x20), 0x5678);  // offset word first
  EXPECT_EQ(m.memory().read16(0, 0x22), 0x1234);
  m.memory().write16(0, 0x24, 0x00AA);
  m.memory().write16(0, 0x26, 0xF000);
  EXPECT_EQ(m.vector(9), (FarPtr{0xF000, 0x00AA}));
}

}  // namespace
}  // namespace zorvante
