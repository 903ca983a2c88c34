// The fast paths of the memory and the VGA against the exact rules they implement, on the same inputs: the
// scan-out of rows in byte mode, page fills with the map mask unchanged, block copies, fills and scattered
// stores inside one window, and a GF1 voice played in stretches between its end checks. Each case runs both
// on two machines in the same state and compares every byte that can differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <tuple>
#include <vector>

#include "platform/gf1_voice.h"
#include "platform/machine.h"
#include "tests/platform/gf1_voice_exact.h"

namespace zorvante {
namespace {

constexpr uint16_t k_seq = 0x3C4;
constexpr uint16_t k_crtc = 0x3D4;

void write_reg(Machine& m, uint16_t index_port, uint8_t index, uint8_t value) {
  m.out8(index_port, index);
  m.out8(uint16_t(index_port + 1), value);
}

// Mode 13h, unchained, every plane byte random.
void fill_planes_at_random(Machine& m, uint32_t seed) {
  m.bios().set_video_mode(Bios::k_mode_13h);
  write_reg(m, k_seq, 4, 0x06);
  write_reg(m, k_seq, 2, 0x0F);
  std::mt19937 random(seed);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    write_reg(m, k_seq, 2, uint8_t(1u << plane));
    for (uint32_t a = 0; a < 0x10000; ++a) m.memory().write8(0xA000, uint16_t(a), uint8_t(random()));
  }
}

struct ScanCase {
  const char* name;
  uint8_t underline;     // CRTC 0x14: bit 6 doubleword mode
  uint8_t mode_control;  // CRTC 0x17: bit 6 byte mode
  uint8_t max_scan;      // CRTC 0x09
  uint8_t offset;        // CRTC 0x13
  uint16_t start;
  uint8_t pel_mask;
};

constexpr ScanCase k_scan_cases[] = {
    {"mode x, page 0", 0x00, 0xE3, 0x41, 40, 0x0000, 0xFF},
    {"mode x, second page", 0x00, 0xE3, 0x41, 40, 16'000, 0xFF},
    {"mode x, rows wrap at the planes' end", 0x00, 0xE3, 0x41, 40, 0xFFD8, 0xFF},
    {"mode x, a row ends on the last address", 0x00, 0xE3, 0x41, 40, 0xFFB0, 0xFF},
    {"byte mode, 400 single rows, wide pitch", 0x00, 0xE3, 0x00, 84, 0x1234, 0xFF},
    {"byte mode, four scanlines a row, odd start", 0x00, 0xE3, 0x03, 17, 0x0001, 0xFF},
    {"byte mode, pel mask", 0x00, 0xE3, 0x41, 40, 0x0100, 0x3C},
    {"byte mode, scan doubling", 0x00, 0xE3, 0x80, 40, 0x0000, 0xFF},
    {"word mode", 0x00, 0xA3, 0x41, 40, 0x0010, 0xFF},
    {"doubleword mode (mode 13h)", 0x40, 0xA3, 0x41, 40, 0x0000, 0xFF},
    {"doubleword over byte mode, near the end", 0x40, 0xE3, 0x41, 40, 0x3FF0, 0x7F},
};

TEST(FastPath, ScanOutMatchesThePixelByPixelRule) {
  Machine m;
  fill_planes_at_random(m, 7);
  for (const ScanCase& c : k_scan_cases) {
    write_reg(m, k_crtc, 0x14, c.underline);
    write_reg(m, k_crtc, 0x17, c.mode_control);
    write_reg(m, k_crtc, 0x09, c.max_scan);
    write_reg(m, k_crtc, 0x13, c.offset);
    write_reg(m, k_crtc, 0x0C, uint8_t(c.start >> 8));
    write_reg(m, k_crtc, 0x0D, uint8_t(c.start & 0xFF));
    m.out8(0x3C6, c.pel_mask);
    auto fast = std::make_unique<VgaFrame>();
    auto exact = std::make_unique<VgaFrame>();
    m.vga().scan_out(*fast);
    m.vga().scan_out_exact(*exact);
    EXPECT_TRUE(fast->has_picture) << c.name;
    EXPECT_EQ(fast->pixels, exact->pixels) << c.name;
    EXPECT_EQ(fast->dac, exact->dac) << c.name;
  }
}

// How a case sets up the machine before the block operation.
struct BlockCase {
  const char* name;
  uint16_t segment;
  uint16_t offset;
  uint32_t count;
  bool chain4;
  uint8_t map_mask;
};

constexpr BlockCase k_block_cases[] = {
    {"plain RAM", 0x2000, 0x0100, 5000, false, 0x0F},
    {"RAM, the offset wraps in its segment", 0x3000, 0xFF00, 0x300, false, 0x0F},
    {"RAM up to the window's edge", 0x9000, 0xF000, 0x1000, false, 0x0F},
    {"RAM across into the window", 0x9000, 0xFF00, 0x200, false, 0x0F},
    {"across the top of memory", 0xFFFF, 0x0000, 0x20, false, 0x0F},
    {"a whole page, every plane", 0xA000, 0x0000, 16'000, false, 0x0F},
    {"all of video memory", 0xA000, 0x0000, 0x10000, false, 0x0F},
    {"second page, two planes", 0xA3E8, 0x0000, 16'000, false, 0x05},
    {"window, planes 0 and 1", 0xA000, 0x2000, 3000, false, 0x03},
    {"window, a row of plane 0", 0xA000, 0x1F40, 80, false, 0x01},
    {"window, a row of planes 2 and 3", 0xA000, 0x1F40, 80, false, 0x0C},
    {"window, plane 2, odd start", 0xA000, 0x3E81, 4001, false, 0x04},
    {"window, three planes, sixteen and a tail", 0xA000, 0x0777, 17, false, 0x0B},
    {"window, planes 1 and 3, shorter than sixteen", 0xA000, 0x0100, 15, false, 0x0A},
    {"window, plane 1 under a mask with its high bits set", 0xA000, 0x0100, 320, false, 0xF2},
    {"window, no plane enabled", 0xA000, 0x1000, 100, false, 0x00},
    {"window, one plane, to the end", 0xA000, 0xFF00, 0x100, false, 0x08},
    {"window, the offset wraps", 0xA000, 0xFFF0, 0x40, false, 0x0F},
    {"window, chain-4", 0xA000, 0x0003, 999, true, 0x0F},
    {"window, chain-4, planes 1 and 2", 0xA000, 0x4000, 999, true, 0x06},
    {"from the window on into RAM", 0xA000, 0x0000, 0x10000, false, 0x0F},
    {"window through segment 0xAFFF", 0xAFFF, 0x0000, 0x20, false, 0x0F},
};

enum class Op : uint8_t { fill, write_block, read_block };

// Runs one operation through the fast path on `fast` and through the exact rule on `exact`; returns what a
// read gave (empty for the writes).
std::vector<uint8_t> run_op(Machine& m, Op op, const BlockCase& c, bool use_exact) {
  Memory& mem = m.memory();
  std::vector<uint8_t> bytes(c.count);
  for (uint32_t i = 0; i < c.count; ++i) bytes[i] = uint8_t(i * 37 + 11);
  switch (op) {
    case Op::fill:
      use_exact ? mem.fill_exact(c.segment, c.offset, c.count, 0x5A)
                : mem.fill(c.segment, c.offset, c.count, 0x5A);
      return {};
    case Op::write_block:
      use_exact ? mem.write_block_exact(c.segment, c.offset, bytes)
                : mem.write_block(c.segment, c.offset, bytes);
      return {};
    case Op::read_block:
      use_exact ? mem.read_block_exact(c.segment, c.offset, bytes)
                : mem.read_block(c.segment, c.offset, bytes);
      return bytes;
  }
  return {};
}

void prepare(Machine& m, const BlockCase& c) {
  fill_planes_at_random(m, 11);
  write_reg(m, k_seq, 4, c.chain4 ? 0x0E : 0x06);
  write_reg(m, k_seq, 2, c.map_mask);
  // RAM with a pattern around every case's range.
  for (uint32_t a = 0; a < Memory::k_size; a += 7) m.memory().write_linear(a, uint8_t(a >> 3));
}

TEST(FastPath, BlockCopiesAndFillsMatchTheByteByByteRule) {
  auto fast = std::make_unique<Machine>();
  auto exact = std::make_unique<Machine>();
  for (const Op op : {Op::fill, Op::write_block, Op::read_block}) {
    for (const BlockCase& c : k_block_cases) {
      prepare(*fast, c);
      prepare(*exact, c);
      EXPECT_EQ(run_op(*fast, op, c, false), run_op(*exact, op, c, true)) << c.name << " op " << int(op);
      bool ram_same = true;
      for (uint32_t a = 0; a < Memory::k_size && ram_same; ++a)
        if (a < Memory::k_vga_window || a >= Memory::k_vga_window_end)
          ram_same = fast->memory().read_linear(a) == exact->memory().read_linear(a);
      EXPECT_TRUE(ram_same) << c.name << " op " << int(op);
      bool planes_same = true;
      for (int p = 0; p < 4; ++p)
        for (uint32_t a = 0; a < 0x10000 && planes_same; ++a)
          planes_same = fast->vga().plane_byte(p, uint16_t(a)) == exact->vga().plane_byte(p, uint16_t(a));
      EXPECT_TRUE(planes_same) << c.name << " op " << int(op);
    }
  }
}

TEST(FastPath, ARamViewHoldsWhatSingleReadsGiveAndOnlyPlainRamHasOne) {
  Machine m;
  for (const BlockCase& c : k_block_cases) {
    prepare(m, c);
    const std::span<const uint8_t> view = m.memory().ram_view(c.segment, c.offset, c.count);
    const uint32_t first = FarPtr{c.segment, c.offset}.linear();
    const bool plain_ram = uint32_t(c.offset) + c.count <= 0x10000 && first + c.count <= Memory::k_size &&
                           (first + c.count <= Memory::k_vga_window || first >= Memory::k_vga_window_end);
    EXPECT_EQ(view.size(), plain_ram ? c.count : 0) << c.name;
    for (uint32_t i = 0; i < view.size(); ++i)
      ASSERT_EQ(view[i], m.memory().read8(c.segment, uint16_t(c.offset + i))) << c.name << " byte " << i;
  }
}

TEST(FastPath, AFrameForTimingOnlyComesWithoutItsPictureAndAPictureFrameWithIt) {
  for (const FrameDetail detail : {FrameDetail::picture, FrameDetail::timing}) {
    Machine m;
    fill_planes_at_random(m, 3);
    std::vector<bool> pictures, graphics;
    uint8_t first_pixel = 0;
    m.set_on_frame(
        [&](const VgaFrame& f) {
          pictures.push_back(f.has_picture);
          graphics.push_back(f.graphics);
          first_pixel = f.pixels[0];
        },
        detail);
    m.advance_ns(50'000'000);
    ASSERT_FALSE(pictures.empty());
    const bool want = detail == FrameDetail::picture;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i], want);
      EXPECT_TRUE(graphics[i]);
    }
    EXPECT_EQ(first_pixel, want ? m.vga().plane_byte(0, 0) : 0);
  }
}

// Scattered stores over each block case's range, in random order, some offsets more than once (the later
// store stays), against store-by-store writes.
TEST(FastPath, ScatteredStoresMatchTheStoreByStoreRule) {
  auto fast = std::make_unique<Machine>();
  auto exact = std::make_unique<Machine>();
  std::mt19937 random(5);
  for (const BlockCase& c : k_block_cases) {
    std::vector<ByteStore> stores(c.count / 3 + 2);
    for (ByteStore& s : stores) s = {uint16_t(random() % c.count), uint8_t(random())};
    stores[0].offset = uint16_t(c.count - 1);
    stores.back() = {stores[1].offset, uint8_t(~stores[1].value)};
    prepare(*fast, c);
    prepare(*exact, c);
    fast->memory().write_stores(c.segment, c.offset, c.count, stores);
    exact->memory().write_stores_exact(c.segment, c.offset, stores);
    bool ram_same = true;
    for (uint32_t a = 0; a < Memory::k_size && ram_same; ++a)
      if (a < Memory::k_vga_window || a >= Memory::k_vga_window_end)
        ram_same = fast->memory().read_linear(a) == exact->memory().read_linear(a);
    EXPECT_TRUE(ram_same) << c.name;
    bool planes_same = true;
    for (int p = 0; p < 4; ++p)
      for (uint32_t a = 0; a < 0x10000 && planes_same; ++a)
        planes_same = fast->vga().plane_byte(p, uint16_t(a)) == exact->vga().plane_byte(p, uint16_t(a));
    EXPECT_TRUE(planes_same) << c.name;
  }
}

auto voice_state(const Gf1Voice& v) {
  return std::tuple(v.control, v.frequency, v.loop_start, v.end, v.position, v.ramp_rate, v.ramp_start,
                    v.ramp_end, v.volume, v.pan, v.ramp_control, v.ramp_counter);
}

class VoiceVectors : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { limit_gf1_vectors(GetParam()); }
  void TearDown() override { limit_gf1_vectors(256); }
};

INSTANTIATE_TEST_SUITE_P(FastPath, VoiceVectors, ::testing::Values(256, 128, 0),
                         [](const auto& widest) { return "Widest" + std::to_string(widest.param) + "Bits"; });

TEST_P(VoiceVectors, AVoicePlayedInStretchesMatchesTheSampleBySampleRule) {
  // Random voices over random sample memory (full-scale bytes of both signs at every volume and pan, the
  // extremes of the products included): loops long and short (down to one byte, and none at all), an end
  // behind the loop start or behind the position, steps from 0 to the fastest, looping or not, ramping or
  // not, near the top of memory where the next byte wraps to address 0, rendered in blocks of random
  // length, audible or only moving on.
  std::mt19937 random(20261222);
  std::vector<uint8_t> dram(k_gf1_dram_mask + 1);
  for (uint8_t& b : dram) b = uint8_t(random() % 5 == 0 ? (random() % 2 ? 0x80 : 0x7F) : random());
  for (int c = 0; c < 3'000; ++c) {
    Gf1Voice voice;
    const uint32_t base =
        c % 10 == 0 ? k_gf1_dram_mask - uint32_t(random() % 64) : uint32_t(random()) % (k_gf1_dram_mask + 1);
    const uint32_t length = std::array<uint32_t, 5>{0, 1, 7, 300, 70'000}[random() % 5];
    voice.loop_start = (base << 9) & k_gf1_position_mask;
    voice.end = uint32_t(voice.loop_start + (length << 9) + (random() & 0x1FF)) & k_gf1_position_mask;
    if (random() % 8 == 0) std::swap(voice.loop_start, voice.end);
    voice.position = uint32_t(voice.loop_start + random() % ((length + 2) << 9)) & k_gf1_position_mask;
    voice.frequency = std::array<uint16_t, 6>{0, 2, 1024, 1536, 30'000, 0xFFFF}[random() % 6];
    voice.control = uint8_t(random() % 2 ? gf1_bits::k_loop : 0);
    voice.volume = uint16_t(random() % 3 == 0 ? 4095 : random() % 4096);
    voice.pan = uint8_t(random() % 16);
    if (random() % 3 == 0) {
      voice.ramp_rate = uint8_t(random());
      voice.ramp_start = uint8_t(random() % 128);
      voice.ramp_end = uint8_t(128 + random() % 128);
      voice.ramp_control =
          uint8_t(random() & (gf1_bits::k_loop | gf1_bits::k_bidirectional | gf1_bits::k_decreasing));
    }
    const bool audible = random() % 4 != 0;
    Gf1Voice exact = voice;
    Gf1Voice fast = voice;
    std::vector<int32_t> exact_mix(2 * 2'000, 7);
    std::vector<int32_t> fast_mix = exact_mix;
    for (uint32_t done = 0; done < 2'000;) {
      const uint32_t n = std::min<uint32_t>(2'000 - done, uint32_t(1 + random() % 700));
      Gf1VoiceExact::render(exact, dram, std::span(exact_mix).subspan(2 * done, 2 * n), n, audible);
      fast.render(dram, std::span(fast_mix).subspan(2 * done, 2 * n), n, audible);
      done += n;
    }
    ASSERT_EQ(voice_state(fast), voice_state(exact)) << "case " << c;
    ASSERT_EQ(fast_mix, exact_mix) << "case " << c;
  }
}

}  // namespace
}  // namespace zorvante
