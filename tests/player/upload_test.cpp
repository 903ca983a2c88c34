// The driver's sample upload: on the machine the chip takes a run of bytes at once (Gf1::upload_dram), beside
// the exact rule of one address and one data write per byte through the ports. Both run on two machines in
// the same state, a voice playing from the memory being written, and everything the writes can touch is
// compared: the sound memory, the registers they leave, the output and the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/machine.h"
#include "player/gus_driver.h"

namespace zorvante {
namespace {

constexpr uint16_t k_base = 0x240;

struct UploadCase {
  const char* name;
  uint32_t address;
  uint32_t length;
};

constexpr UploadCase k_upload_cases[] = {
    {"a sample at the start", 0x000000, 4096},
    {"one byte", 0x012345, 1},
    {"nothing", 0x000100, 0},
    {"across the 1 MB wrap", 0x0FFFF0, 64},
    {"in the next megabyte's addresses", 0x1A0000, 300},
    {"across the 24-bit wrap", 0xFFFFF8, 16},
};

// A machine with the card, its output caught, and voice 0 looping over the first 64 KB as the show's player
// starts one.
struct Bench {
  Bench() : machine(MachineConfig{.gus_base = k_base}), gus(machine, k_base) {
    machine.gf1()->set_sink([this](std::span<const int16_t> stereo, int) {
      out.insert(out.end(), stereo.begin(), stereo.end());
    });
    gus.write8(gf1_reg::reset, 7);
    gus.write8(gf1_reg::active_voices, uint8_t(0xC0 | (k_active_voices - 1)));
    gus.select_voice(0);
    gus.write16(gf1_reg::volume, 0xF000);
    gus.set_frequency(1024);
    gus.set_end_and_loop(0xFFFF, 0);
    gus.set_position(0);
    gus.start_voice(8);
  }
  Machine machine;
  GusPorts gus;
  std::vector<int16_t> out;
};

TEST(SampleUpload, TheChipsBlockWriteLeavesWhatTheWritesThroughThePortsLeave) {
  std::mt19937 random(11);
  for (const UploadCase& c : k_upload_cases) {
    std::vector<uint8_t> bytes(c.length);
    for (uint8_t& b : bytes) b = uint8_t(random());
    Bench fast;
    Bench exact;
    for (Bench* b : {&fast, &exact}) b->machine.advance_ns(250'000);  // some sound before the upload
    fast.gus.dram_upload(c.address, bytes);
    exact.gus.dram_upload_by_ports(c.address, bytes);
    for (Bench* b : {&fast, &exact}) {
      b->machine.advance_ns(250'000);  // and after it, through the new bytes
      b->machine.flush();
    }
    for (uint32_t a = 0; a <= k_gf1_dram_mask; ++a)
      ASSERT_EQ(fast.machine.gf1()->dram(a), exact.machine.gf1()->dram(a)) << c.name << " at " << a;
    for (uint32_t i = 0; i < c.length; ++i)
      ASSERT_EQ(exact.machine.gf1()->dram(c.address + i), bytes[i]) << c.name << " byte " << i;
    EXPECT_EQ(fast.machine.now_ns(), exact.machine.now_ns()) << c.name;
    EXPECT_EQ(fast.out, exact.out) << c.name;
    EXPECT_FALSE(fast.out.empty()) << c.name;
    // The register select the last write left, read before anything selects another.
    EXPECT_EQ(fast.gus.read_port(gf1_port::register_select), exact.gus.read_port(gf1_port::register_select))
        << c.name;
    EXPECT_EQ(fast.gus.read16(gf1_reg::dram_address_low), exact.gus.read16(gf1_reg::dram_address_low))
        << c.name;
    EXPECT_EQ(fast.gus.read8(gf1_reg::dram_address_high), exact.gus.read8(gf1_reg::dram_address_high))
        << c.name;
    // The data port reads the byte at the address the registers hold.
    EXPECT_EQ(fast.gus.read_port(gf1_port::dram_data), exact.gus.read_port(gf1_port::dram_data)) << c.name;
  }
}

}  // namespace
}  // namespace zorvante
