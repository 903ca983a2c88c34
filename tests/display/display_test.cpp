// The display operations on a machine in Mode X: what the registers, the planes and the DAC hold after each.
#include "display/display.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/text.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

// Checks the display operations by reading their effects back from the emulated VGA. Before each
// test the fixture sets BIOS mode 13h and then unchains it, so every test starts from a new
// machine and shares no register, plane or DAC state with the others. The tests then prepare the
// DAC or the planes through ports and memory, run one operation and compare what the VGA holds.
// Fades are also timed, by counting the refreshes that pass while they run.
struct ModeX : ::testing::Test {
  Machine m{MachineConfig{.gus_base = std::nullopt}};
  void SetUp() override {
    m.bios().set_video_mode(Bios::k_mode_13h);
    set_unchained_mode(m);
  }
  // The number of refreshes scanned out while `f` runs, from the start of a retrace.
  template <typename F>
  uint64_t frames_during(F f) {
    // Starting from a retrace makes the count repeatable. The counter is read after this wait, so
    // a refresh that passes during it is not counted.
    wait_retrace(m);
    const uint64_t before = m.vga().frames_scanned();
    f();
    return m.vga().frames_scanned() - before;
  }
};

TEST_F(ModeX, UnchainedModeChangesOnlyTheThreeBits) {
  // Standard mode 13h has 0x0E, 0x40 and 0xA3 in these three registers: chain-4 (bit 3) and
  // doubleword addressing (bit 6) are cleared, byte addressing (bit 6) is set.
  EXPECT_EQ(m.vga().sequencer(4), 0x06);
  EXPECT_EQ(m.vga().crtc(0x14), 0x00);
  EXPECT_EQ(m.vga().crtc(0x17), 0xE3);
  EXPECT_EQ(m.vga().crtc(0x09), 0x41);  // scan doubling kept
}

TEST_F(ModeX, FadeInReachesTheColourMapInSixtyFourRetraces) {
  std::vector<uint8_t> map(768);
  // The product wraps at 256; entry 1 takes bytes 3 to 5, which are 21, 28 and 35.
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = uint8_t(i * 7);
  map[0] = map[1] = map[2] = 255;  // entry 0 white: reaches 63 at the last step
  Palette current{};
  current.fill(40);  // ignored: the fade starts from black
  const uint64_t frames =
      frames_during([&] { fade_in_palette(m, std::span<const uint8_t, 768>(map), current); });
  EXPECT_EQ(frames, 64u);
  EXPECT_EQ(m.vga().dac(), palette_of(std::span<const uint8_t, 768>(map)));
  EXPECT_EQ(current, m.vga().dac());
  EXPECT_EQ(m.vga().dac_entry(0), (std::array<uint8_t, 3>{63, 63, 63}));
  // Blue, green, red in the map become red, green, blue in the DAC, shifted right by 2.
  EXPECT_EQ(m.vga().dac_entry(1),
            (std::array<uint8_t, 3>{uint8_t(35 >> 2), uint8_t(28 >> 2), uint8_t(21 >> 2)}));
}

TEST_F(ModeX, FadeInOfPartOfThePaletteLeavesTheRest) {
  std::vector<uint8_t> map(768, 200);
  upload_dac(m, Palette{});
  // The DAC takes three data writes per entry, so this sets entry 255 alone as a marker.
  m.out8(k_dac_write_index, 255);
  for (int i = 0; i < 3; ++i) m.out8(k_dac_data, 17);
  Palette current{};
  // With a count of 255 the fade covers entries 0 to 254, which end at 200 >> 2 = 50.
  fade_in_palette(m, std::span<const uint8_t, 768>(map), current, 255);
  EXPECT_EQ(m.vga().dac_entry(254), (std::array<uint8_t, 3>{50, 50, 50}));
  EXPECT_EQ(m.vga().dac_entry(255), (std::array<uint8_t, 3>{17, 17, 17}));
}

TEST_F(ModeX, FadeOutEndsBlackInSixtyFourRetraces) {
  Palette current{};
  // DAC levels have 6 bits; the remainder keeps them in range and includes 63, the longest way
  // down to black.
  for (std::size_t i = 0; i < current.size(); ++i) current[i] = uint8_t(i % 64);
  upload_dac(m, current);
  EXPECT_EQ(frames_during([&] { fade_out_palette(m, current); }), 64u);
  EXPECT_EQ(m.vga().dac(), Palette{});
}

TEST_F(ModeX, FadeStepTop16MovesOnlyTheTopSixteenOneLevel) {
  upload_dac(m, Palette{});
  upload_grey_ramp(m);
  // Entry 239 lies just below the sixteen and would show a step that starts too early.
  m.out8(k_dac_write_index, 239);
  for (int i = 0; i < 3; ++i) m.out8(k_dac_data, 30);
  fade_step_top16(m);
  EXPECT_EQ(m.vga().dac_entry(239), (std::array<uint8_t, 3>{30, 30, 30}));
  EXPECT_EQ(m.vga().dac_entry(240), (std::array<uint8_t, 3>{0, 0, 0}));  // black stays black
  for (int k = 1; k < 16; ++k) {
    const uint8_t v = uint8_t(4 * k - 1);
    EXPECT_EQ(m.vga().dac_entry(240 + k), (std::array<uint8_t, 3>{v, v, v}));
  }
  // The highest level left is 59, so 64 more steps also show that levels stop at 0 instead of
  // wrapping.
  for (int i = 0; i < 64; ++i) fade_step_top16(m);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.vga().dac_entry(240 + k), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(ModeX, ShowPageWritesTheStartAddress) {
  struct Case {
    uint16_t draw_seg;
    uint8_t high, low;
  };
  for (const Case c : {Case{0xA000, 0x00, 0x00}, Case{0xA3E8, 0x3E, 0x80}, Case{0xA4B0, 0x4B, 0x00}}) {
    // A segment unit is 16 bytes: 0xA3E8 gives 0x3E8 * 16 = 0x3E80, split into high byte 0x3E and
    // low byte 0x80.
    show_page(m, uint16_t((c.draw_seg - 0xA000) * 16));
    EXPECT_EQ(m.vga().crtc(0x0C), c.high);
    EXPECT_EQ(m.vga().crtc(0x0D), c.low);
  }
  EXPECT_EQ(m.vga().start_address(), 19'200);
}

TEST_F(ModeX, ClearPageOfTheWholeWindowClearsEveryPlane) {
  set_plane_mask(m, 0x0F);
  m.memory().fill(0xA000, 0, 0x10000, 0x5A);
  set_plane_mask(m, 0x01);  // clear_page enables all planes itself
  clear_page(m, 0xA000, 0x10000);
  EXPECT_TRUE(m.vga().all_planes_zero());
  EXPECT_EQ(m.vga().sequencer(2), 0x0F);
}

TEST_F(ModeX, ClearOfOnePageLeavesTheOther) {
  set_plane_mask(m, 0x0F);
  m.memory().fill(0xA000, 0, 0x10000, 0x5A);
  // Segment 0xA3E8 begins at plane byte 16,000; the bytes on both sides of the page must keep
  // 0x5A.
  clear_page(m, 0xA3E8, k_page_bytes);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(m.vga().plane_byte(p, 15'999), 0x5A);
    EXPECT_EQ(m.vga().plane_byte(p, 16'000), 0);
    EXPECT_EQ(m.vga().plane_byte(p, 31'999), 0);
    EXPECT_EQ(m.vga().plane_byte(p, 32'000), 0x5A);
  }
}

TEST_F(ModeX, WaitRetraceReturnsAtTheStartOfTheRetrace) {
  wait_retrace(m);
  const int64_t line = Vga::line_at(m.now_ns()) % Vga::k_lines_per_frame;
  EXPECT_EQ(line, Vga::k_retrace_first_line);
  wait_retrace_end(m);
  EXPECT_EQ(Vga::line_at(m.now_ns()) % Vga::k_lines_per_frame, Vga::k_retrace_end_line);
}

}  // namespace
}  // namespace zorvante
