// The effects group's shared helpers on a machine in Mode X.
#include "show/effects_group/group_state.h"

#include <gtest/gtest.h>

#include "display/display.h"
#include "show/show_state.h"
#include "tests/show/group_state_exact.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

struct Group : ::testing::Test {
  testing::TestRun run{MachineConfig{.gus_base = std::nullopt}};
  Machine& m = *run.machine;
  Program& p = *run.program;
  GroupState& g = p.show->group;
  void SetUp() override {
    m.bios().set_video_mode(Bios::k_mode_13h);
    set_unchained_mode(m);
  }
};

TEST_F(Group, SineTableHasItsDocumentedExtremes) {
  for (int i = 61; i <= 67; ++i) EXPECT_EQ(byte_sine_table[std::size_t(i)], 255) << i;
  for (int i = 188; i <= 195; ++i) EXPECT_EQ(byte_sine_table[std::size_t(i)], 1) << i;
  EXPECT_EQ(byte_sine_table[0], 128);
  EXPECT_EQ(byte_sine_table[128], 126);
}

TEST_F(Group, FadeOutShowsEightyThreeLoweringsAndLeavesSmallComponents) {
  g.palette_buffer_a.fill(255);
  g.palette_buffer_a[k_colour_map_offset + 3] = 2;  // entry 1's blue
  wait_retrace_end(m);  // each of the 84 steps then waits for a retrace of its own
  const uint64_t before = m.vga().frames_scanned();
  fade_out_palette_a(p);
  EXPECT_EQ(m.vga().frames_scanned() - before, 84u);
  EXPECT_EQ(m.vga().dac_entry(0), (std::array<uint8_t, 3>{1, 1, 1}));  // 255 - 83 * 3 = 6, shown as 6 >> 2
  EXPECT_EQ(m.vga().dac_entry(1)[2], 0);                               // 2 >> 2, never lowered
  EXPECT_EQ(g.palette_buffer_a[k_colour_map_offset], 3);
  EXPECT_EQ(g.palette_buffer_a[k_colour_map_offset + 3], 2);
}

TEST_F(Group, PixelsAreAddressedByTheirSixteenBitLinearIndex) {
  clear_video_memory(m);
  put_pixel(m, 320, 10, 0x77, 0xA000);  // the first pixel of the next row
  EXPECT_EQ(m.vga().plane_byte(0, 11 * 80), 0x77);
  put_pixel(m, uint16_t(5 - 320), 10, 0x44, 0xA3E8);  // one row up, on page 1
  EXPECT_EQ(m.vga().plane_byte(1, 16'000 + 9 * 80 + 1), 0x44);
  EXPECT_EQ(read_pixel(m, 5, 9, 0xA3E8), 0x44);
  EXPECT_EQ(read_pixel(m, 0, 11, 0xA000), 0x77);
}

TEST_F(Group, SaturatingAddStopsAt255) {
  struct Case {
    uint8_t start, amount, result;
  };
  for (const Case c : {Case{200, 100, 255}, Case{100, 100, 200}, Case{0, 0, 0}, Case{255, 1, 255}}) {
    put_pixel(m, 7, 3, c.start, 0xA000);
    add_pixel_saturating(m, 7, 3, c.amount, 0xA000);
    EXPECT_EQ(read_pixel(m, 7, 3, 0xA000), c.result) << int(c.start) << " + " << int(c.amount);
  }
}

TEST_F(Group, PlaneSelectionsAndPages) {
  select_pair_planes(m, 7);
  EXPECT_EQ(m.vga().sequencer(2), 12);
  select_pair_planes(m, 4);
  EXPECT_EQ(m.vga().sequencer(2), 3);
  select_pixel_plane(m, 6);
  EXPECT_EQ(m.vga().sequencer(2), 4);
  g.page_toggle = 2;
  EXPECT_EQ(hidden_page_segment(g), 0xA000);
  g.page_toggle = 3;
  EXPECT_EQ(hidden_page_segment(g), 0xA3E8);
  show_page_number(m, 3);
  EXPECT_EQ(m.vga().start_address(), 16'000);
}

TEST_F(Group, CopyPictureFillsThePageInLinearOrder) {
  // The plane-by-plane copy and the pixel-by-pixel rule on the same picture and pages.
  for (const auto copy : {&copy_picture_to_page, &testing::copy_picture_to_page_exact}) {
    for (const uint16_t page : {uint16_t(0xA3E8), uint16_t(0xA000)}) {
      for (uint32_t n = 0; n < 64'000; ++n) m.memory().write8(0x2000, uint16_t(n), uint8_t(n * 7 + (n >> 8)));
      set_plane_mask(m, 0x0F);
      m.memory().fill(0xA000, 0, 0x10000, 0x5A);
      copy(m, 0x2000, page);
      const uint16_t first = uint16_t((page - 0xA000) * 16);
      for (uint32_t n = 0; n < 64'000; ++n)
        ASSERT_EQ(m.vga().plane_byte(int(n & 3), uint16_t(first + (n >> 2))), uint8_t(n * 7 + (n >> 8))) << n;
      for (int plane = 0; plane < 4; ++plane) {
        ASSERT_EQ(m.vga().plane_byte(plane, uint16_t(first + 16'000)), 0x5A);
        ASSERT_EQ(m.vga().plane_byte(plane, 0xFFFF), 0x5A);
      }
      EXPECT_EQ(m.vga().sequencer(2), 8);  // plane 3, where the last pixel left it
    }
  }
  // The hidden page's clear takes back all a copy wrote.
  clear_video_memory(m);
  copy_picture_to_page(m, 0x2000, 0xA3E8);
  clear_hidden_page(m, 0xA3E8);
  EXPECT_TRUE(m.vga().all_planes_zero());
}

}  // namespace
}  // namespace zorvante
