// A machine put back in place: from a saved state it runs on exactly as it did (frames, sound, memory, the
// timer's interrupts through a native handler), with the callbacks a front end wired still in place; and the
// blocks that several saved states share.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/machine.h"

namespace zorvante {
namespace {

constexpr uint16_t k_gus = 0x220;

void gus_reg8(Machine& m, uint8_t reg, uint8_t value) {
  m.out8(k_gus + 0x103, reg);
  m.out8(k_gus + 0x105, value);
}
void gus_reg16(Machine& m, uint8_t reg, uint16_t value) {
  m.out8(k_gus + 0x103, reg);
  m.out16(k_gus + 0x104, value);
}
void gus_address(Machine& m, uint8_t high_reg, uint32_t address) {
  gus_reg16(m, high_reg, uint16_t(address >> 7));
  gus_reg16(m, uint8_t(high_reg + 1), uint16_t((address & 0x7F) << 9));
}

// What the machine put out from a moment on.
struct Output {
  std::vector<uint8_t> frames;  // every refresh's pixels and DAC
  std::vector<int16_t> samples;
  bool operator==(const Output&) const = default;
};

// A machine in mode 13h with a looping voice, a timer handler that counts into memory and a palette that
// moves with every tick: a little of everything the show keeps in the devices.
struct Rig {
  Machine m{MachineConfig{.gus_base = k_gus}};
  Output out;
  Rig() {
    m.set_on_frame([this](const VgaFrame& f) {
      out.frames.insert(out.frames.end(), f.pixels.begin(), f.pixels.end());
      out.frames.insert(out.frames.end(), f.dac.begin(), f.dac.end());
    });
    m.gf1()->set_sink([this](std::span<const int16_t> s, int) {
      out.samples.insert(out.samples.end(), s.begin(), s.end());
    });
    m.bios().set_video_mode(Bios::k_mode_13h);
    // The count lives in the machine's memory, so a put-back machine counts on from its own.
    const FarPtr handler = m.register_native([this] {
      const uint16_t ticks = uint16_t(m.memory().read16(0x2000, 0) + 1);
      m.memory().write16(0x2000, 0, ticks);
      m.out8(0x3C8, 1);
      m.out8(0x3C9, uint8_t(ticks & 63));
      m.out8(0x3C9, 0);
      m.out8(0x3C9, uint8_t(63 - (ticks & 63)));
      m.out8(Pic::k_command_port, Pic::k_eoi);
    });
    m.set_vector(8, handler);
    m.out8(Pit::k_control_port, 0x36);
    m.out8(Pit::k_channel0_port, 0xA9);  // 1193: about 1000 a second
    m.out8(Pit::k_channel0_port, 0x04);
    gus_reg8(m, 0x4C, 7);
    gus_reg8(m, 0x0E, 0xC0 | 19);
    m.out8(k_gus, 1);
    for (uint32_t a = 0; a < 512; ++a) {
      gus_reg16(m, 0x43, uint16_t(a));
      gus_reg8(m, 0x44, 0);
      m.out8(k_gus + 0x107, uint8_t((a * 37) ^ (a >> 3)));
    }
    m.out8(k_gus + 0x102, 0);
    gus_reg8(m, 0x00, 3);
    gus_address(m, 0x0A, 0);
    gus_address(m, 0x02, 64);
    gus_address(m, 0x04, 500);
    gus_reg16(m, 0x01, 700);
    gus_reg16(m, 0x09, 0xE000);
    gus_reg8(m, 0x0D, 3);
    gus_reg8(m, 0x00, 8);
  }
  // Draws a little (a pixel per call, moving; a colour of its own once), then lets 5 ms pass.
  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      m.memory().write8(0xA000, uint16_t(m.memory().read16(0x2000, 0) * 7), uint8_t(i));
      if (i == 13) {
        m.out8(0x3C8, 2);
        for (int c = 0; c < 3; ++c) m.out8(0x3C9, uint8_t(20 + c));
      }
      m.advance_ns(5'000'000);
    }
    m.flush();
  }
};

TEST(MachineState, APutBackMachineRunsOnAsItDid) {
  Rig rig;
  rig.run(10);
  const std::shared_ptr<const Machine::State> saved = rig.m.save_state();
  rig.out = {};
  rig.run(40);
  const Output first = rig.out;
  ASSERT_FALSE(first.frames.empty());
  ASSERT_FALSE(first.samples.empty());
  const int64_t end_ns = rig.m.now_ns();
  // A handler registered after the save is not in the machine put back.
  const FarPtr later = rig.m.register_native([] {});

  rig.m.restore_state(*saved);
  rig.out = {};
  rig.run(40);
  EXPECT_EQ(rig.m.now_ns(), end_ns);
  EXPECT_TRUE(rig.out == first) << "the frame and sound sinks stayed wired and got the same output";
  EXPECT_THROW(rig.m.call_far(later), std::logic_error);
}

TEST(SharedBlocks, CopiesBackAndSharesEqualAndZeroBlocks) {
  constexpr std::size_t k = SharedBlocks::k_block_bytes;
  std::vector<uint8_t> bytes(5 * k + 100, 0);  // a short last block
  for (std::size_t i = 0; i < 2 * k; ++i) bytes[i] = uint8_t(i * 13 + 1);
  bytes[5 * k + 99] = 7;
  const SharedBlocks a(bytes, nullptr);
  bytes[k + 5] ^= 0xFF;  // block 1 changes, block 0 stays
  const SharedBlocks b(bytes, &a);

  std::vector<uint8_t> back(bytes.size(), 0xEE);
  b.copy_to(back);
  EXPECT_EQ(back, bytes);
  a.copy_to(back);
  bytes[k + 5] ^= 0xFF;
  EXPECT_EQ(back, bytes);

  std::unordered_set<const void*> seen;
  const std::size_t table = 6 * sizeof(std::shared_ptr<const SharedBlocks::Block>);
  // a holds blocks 0, 1 and the short one; the zero blocks 2 to 4 cost nothing.
  EXPECT_EQ(a.count_new_blocks(seen), table + 3 * sizeof(SharedBlocks::Block));
  // b adds only its own block 1.
  EXPECT_EQ(b.count_new_blocks(seen), table + sizeof(SharedBlocks::Block));
}

}  // namespace
}  // namespace zorvante
