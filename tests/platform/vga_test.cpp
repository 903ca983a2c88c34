// The VGA model's addressing as a program sees it through the ports and the window at 0xA000, checked on the
// frames it hands out: Mode X and chain-4 pixel placement, map mask, read map select, the CRTC geometry
// (maximum scan line, offset, start address), the attribute controller's PAS bit and the DAC.
#include <gtest/gtest.h>

#include <memory>

#include "platform/machine.h"

namespace zorvante {
namespace {

constexpr uint16_t k_seq = 0x3C4;
constexpr uint16_t k_crtc = 0x3D4;
constexpr uint16_t k_gc = 0x3CE;
constexpr uint16_t k_attr = 0x3C0;
constexpr uint16_t k_dac_read_index = 0x3C7;
constexpr uint16_t k_dac_write_index = 0x3C8;
constexpr uint16_t k_dac_data = 0x3C9;
constexpr uint16_t k_video_seg = 0xA000;

void write_reg(Machine& m, uint16_t index_port, uint8_t index, uint8_t value) {
  m.out8(index_port, index);
  m.out8(uint16_t(index_port + 1), value);
}

uint8_t read_reg(Machine& m, uint16_t index_port, uint8_t index) {
  m.out8(index_port, index);
  return m.in8(uint16_t(index_port + 1));
}

// A machine in mode 13h that keeps every frame the VGA hands out.
struct Screen {
  Machine m;
  std::vector<std::unique_ptr<VgaFrame>> frames;

  Screen() {
    m.set_on_frame([this](const VgaFrame& f) { frames.push_back(std::make_unique<VgaFrame>(f)); });
    m.bios().set_video_mode(Bios::k_mode_13h);
  }

  // The unchained layout, each step a read-modify-write: chain-4 off, doubleword off, byte mode on.
  void unchain() {
    write_reg(m, k_seq, 4, uint8_t(read_reg(m, k_seq, 4) & 0xF7));
    write_reg(m, k_crtc, 0x14, uint8_t(read_reg(m, k_crtc, 0x14) & 0xBF));
    write_reg(m, k_crtc, 0x17, uint8_t(read_reg(m, k_crtc, 0x17) | 0x40));
  }

  void set_map_mask(uint8_t mask) { m.out16(k_seq, uint16_t(mask << 8 | 0x02)); }

  void put_mode_x_pixel(int x, int y, uint8_t colour, uint16_t page = 0) {
    set_map_mask(uint8_t(1 << (x & 3)));
    m.memory().write8(k_video_seg, uint16_t(page + y * 80 + x / 4), colour);
  }

  void set_start(uint16_t start) {
    write_reg(m, k_crtc, 0x0C, uint8_t(start >> 8));
    write_reg(m, k_crtc, 0x0D, uint8_t(start & 0xFF));
  }

  // Lets the next refresh begin and returns the frame it scanned out.
  const VgaFrame& next_frame() {
    const std::size_t before = frames.size();
    m.advance_to(m.vga().next_event_ns());
    EXPECT_EQ(frames.size(), before + 1);
    return *frames.back();
  }
};

uint8_t pixel(const VgaFrame& f, int x, int scanline) {
  return f.pixels[std::size_t(scanline * 320 + x)];
}

int count_nonzero(const VgaFrame& f) {
  int n = 0;
  for (const uint8_t p : f.pixels) n += p != 0;
  return n;
}

TEST(VgaModeX, PixelLandsInPlaneXMod4AtRowTimes80PlusXDiv4) {
  struct Case {
    int x, y;
    uint8_t colour;
  };
  constexpr Case cases[] = {{0, 0, 1},   {1, 0, 2},   {2, 0, 3},     {3, 0, 4},     {4, 0, 5},     {5, 1, 6},
                            {319, 0, 7}, {0, 199, 8}, {319, 199, 9}, {123, 77, 10}, {161, 100, 11}};
  Screen s;
  s.unchain();
  for (const Case& c : cases) s.put_mode_x_pixel(c.x, c.y, c.colour);
  for (const Case& c : cases) {
    EXPECT_EQ(s.m.vga().plane_byte(c.x & 3, uint16_t(c.y * 80 + c.x / 4)), c.colour) << c.x << "," << c.y;
  }
  const VgaFrame& f = s.next_frame();
  ASSERT_TRUE(f.graphics);
  ASSERT_FALSE(f.blank);
  for (const Case& c : cases) {
    // Mode 13h timing scans each of the 200 rows twice.
    EXPECT_EQ(pixel(f, c.x, 2 * c.y), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(pixel(f, c.x, 2 * c.y + 1), c.colour) << c.x << "," << c.y;
  }
  EXPECT_EQ(count_nonzero(f), 2 * int(std::size(cases)));
}

TEST(VgaModeX, MapMaskSelectsThePlanesOneByteSets) {
  Screen s;
  s.unchain();
  // Row 1, byte 20 covers pixels 80..83 of that row.
  constexpr uint16_t offset = 80 + 20;
  s.set_map_mask(0x05);
  s.m.memory().write8(k_video_seg, offset, 0x5A);
  // The byte form of the same register write, index then data.
  write_reg(s.m, k_seq, 2, 0x0A);
  s.m.memory().write8(k_video_seg, uint16_t(offset + 1), 0x3C);
  s.set_map_mask(0x0F);
  s.m.memory().write8(k_video_seg, uint16_t(offset + 2), 0x77);
  s.set_map_mask(0x00);
  s.m.memory().write8(k_video_seg, uint16_t(offset + 3), 0xEE);  // goes nowhere

  const VgaFrame& f = s.next_frame();
  constexpr uint8_t expected[16] = {0x5A, 0, 0x5A, 0, 0, 0x3C, 0, 0x3C, 0x77, 0x77, 0x77, 0x77, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pixel(f, 80 + i, 2), expected[i]) << "pixel " << 80 + i;
    EXPECT_EQ(pixel(f, 80 + i, 3), expected[i]) << "pixel " << 80 + i;
  }
  EXPECT_EQ(count_nonzero(f), 2 * 8);
}

TEST(VgaModeX, ReadMapSelectPicksThePlaneAndTheMapMaskDoesNotMatter) {
  Screen s;
  s.unchain();
  constexpr uint16_t offset = 0x1234;
  for (uint8_t p = 0; p < 4; ++p) {
    s.set_map_mask(uint8_t(1 << p));
    s.m.memory().write8(k_video_seg, offset, uint8_t(0xA0 + p));
  }
  s.set_map_mask(0x01);
  for (uint8_t p = 0; p < 4; ++p) {
    write_reg(s.m, k_gc, 4, p);
    EXPECT_EQ(s.m.memory().read8(k_video_seg, offset), 0xA0 + p) << "plane " << int(p);
    EXPECT_EQ(s.m.memory().read8(k_video_seg, uint16_t(offset + 1)), 0) << "plane " << int(p);
  }
  // The 16-bit form of the same register write.
  s.m.out16(k_gc, 0x0204);
  EXPECT_EQ(s.m.memory().read8(k_video_seg, offset), 0xA2);
}

TEST(VgaModeX, MaximumScanLineRepeatsEachRow) {
  struct Case {
    uint8_t value;
    int scanlines_per_row;
  };
  // A bare 1 keeps the 200 rows of mode 13h; 3 shows 100 rows, each four times; 0x41 is the mode's own value.
  constexpr Case cases[] = {{0x41, 2}, {0x01, 2}, {0x03, 4}, {0x00, 1}, {0x07, 8}};
  for (const Case& c : cases) {
    Screen s;
    s.unchain();
    // Row r starts with its own colour, never 0.
    const auto colour = [](int r) { return uint8_t(r % 255 + 1); };
    s.set_map_mask(0x01);
    for (int r = 0; r < 400; ++r) s.m.memory().write8(k_video_seg, uint16_t(r * 80), colour(r));
    s.m.out16(k_crtc, uint16_t(c.value << 8 | 0x09));
    const VgaFrame& f = s.next_frame();
    for (int line = 0; line < 400; ++line) {
      ASSERT_EQ(pixel(f, 0, line), colour(line / c.scanlines_per_row))
          << "value " << int(c.value) << " line " << line;
      ASSERT_EQ(pixel(f, 1, line), 0);
    }
  }
}

TEST(VgaModeX, OffsetRegisterSetsTheRowPitch) {
  struct Case {
    uint8_t offset;
    int pitch_bytes;
  };
  constexpr Case cases[] = {{40, 80}, {60, 120}, {20, 40}, {128, 256}};
  for (const Case& c : cases) {
    Screen s;
    s.unchain();
    write_reg(s.m, k_crtc, 0x13, c.offset);
    // Byte 0 of each pitch-sized row carries the row's number; the bytes in between stay out of column 0.
    s.set_map_mask(0x01);
    for (int r = 0; r < 200; ++r)
      s.m.memory().write8(k_video_seg, uint16_t(r * c.pitch_bytes), uint8_t(r + 1));
    const VgaFrame& f = s.next_frame();
    for (int r = 0; r < 200; ++r) ASSERT_EQ(pixel(f, 0, 2 * r), uint8_t(r + 1)) << "offset " << int(c.offset);
  }
}

TEST(VgaModeX, StartAddressPicksThePageShown) {
  Screen s;
  s.unchain();
  s.put_mode_x_pixel(10, 20, 0x11, 0);        // page 0
  s.put_mode_x_pixel(30, 30, 0x22, 16'000);   // page 1 (draw_seg 0xA3E8)
  s.put_mode_x_pixel(50, 170, 0x33, 19'200);  // the title's second page (0xA4B0), below page 1's end

  struct Case {
    uint16_t start;
    int x, y;
    uint8_t colour;
  };
  constexpr Case cases[] = {{0, 10, 20, 0x11},
                            {16'000, 30, 30, 0x22},
                            {19'200, 50, 170, 0x33},
                            // One byte further on the picture moves four pixels left; one row, one row up.
                            {16'001, 26, 30, 0x22},
                            {16'080, 30, 29, 0x22}};
  for (const Case& c : cases) {
    s.set_start(c.start);
    EXPECT_EQ(s.m.vga().start_address(), c.start);
    const VgaFrame& f = s.next_frame();
    EXPECT_EQ(pixel(f, c.x, 2 * c.y), c.colour) << "start " << c.start;
    EXPECT_EQ(pixel(f, c.x, 2 * c.y + 1), c.colour) << "start " << c.start;
    EXPECT_EQ(count_nonzero(f), 2) << "start " << c.start;
  }
}

TEST(VgaModeX, RowsWrapAtTheEndOfThePlane) {
  Screen s;
  s.unchain();
  // A start address near the end: row 1 begins at 0xFFF0 + 80, past 64 KB, and wraps to plane offset 0x40.
  s.set_map_mask(0x01);
  s.m.memory().write8(k_video_seg, 0x40, 0x44);
  s.set_start(0xFFF0);
  const VgaFrame& f = s.next_frame();
  EXPECT_EQ(pixel(f, 0, 2), 0x44);
}

TEST(VgaChain4, Mode13hPixelIsTheByteAtRowTimes320PlusX) {
  struct Case {
    int x, y;
    uint8_t colour;
  };
  constexpr Case cases[] = {{0, 0, 1},   {1, 0, 2}, {2, 0, 3},     {3, 0, 4},    {4, 0, 5},
                            {319, 0, 6}, {0, 1, 7}, {319, 199, 8}, {201, 150, 9}};
  Screen s;
  for (const Case& c : cases) s.m.memory().write8(k_video_seg, uint16_t(c.y * 320 + c.x), c.colour);
  for (const Case& c : cases) {
    const uint16_t address = uint16_t(c.y * 320 + c.x);
    // Chain-4: the low two bits pick the plane, the rest of the address stays as it is.
    EXPECT_EQ(s.m.vga().plane_byte(c.x & 3, uint16_t(address & ~3)), c.colour);
    EXPECT_EQ(s.m.memory().read8(k_video_seg, address), c.colour);
  }
  const VgaFrame& f = s.next_frame();
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(f, c.x, 2 * c.y), c.colour) << c.x << "," << c.y;
    EXPECT_EQ(pixel(f, c.x, 2 * c.y + 1), c.colour) << c.x << "," << c.y;
  }
  EXPECT_EQ(count_nonzero(f), 2 * int(std::size(cases)));
}

TEST(VgaChain4, MapMaskStillGatesTheWrite) {
  Screen s;
  s.set_map_mask(0x0D);  // plane 1 off
  for (uint16_t a = 0; a < 8; ++a) s.m.memory().write8(k_video_seg, a, 0x20);
  for (uint16_t a = 0; a < 8; ++a)
    EXPECT_EQ(s.m.memory().read8(k_video_seg, a), (a & 3) == 1 ? 0 : 0x20) << a;
}

TEST(VgaChain4, StartAddressCountsFourBytesAUnit) {
  Screen s;
  s.m.memory().write8(k_video_seg, 320 * 5 + 7, 0x66);  // pixel (7, 5)
  s.set_start(80);                                      // one 320-pixel row
  const VgaFrame& f = s.next_frame();
  EXPECT_EQ(pixel(f, 7, 8), 0x66);
  EXPECT_EQ(pixel(f, 7, 9), 0x66);
  EXPECT_EQ(count_nonzero(f), 2);
}

TEST(VgaAttribute, PasClearBlanksTheFrameAndSettingItBringsThePictureBack) {
  Screen s;
  s.m.memory().write8(k_video_seg, 1000, 0x0F);
  ASSERT_TRUE(s.m.vga().palette_address_source());

  s.m.in8(Vga::k_input_status_1);  // the flip-flop to "index"
  s.m.out8(k_attr, 0x00);          // index 0, PAS clear
  EXPECT_FALSE(s.m.vga().palette_address_source());
  const VgaFrame& blank = s.next_frame();
  EXPECT_TRUE(blank.blank);
  EXPECT_EQ(count_nonzero(blank), 0);
  for (const uint8_t c : blank.dac) ASSERT_EQ(c, 0);

  s.m.out8(k_attr, 0x00);  // the data for index 0
  s.m.out8(k_attr, 0x20);  // an index again, with PAS set
  EXPECT_TRUE(s.m.vga().palette_address_source());
  const VgaFrame& shown = s.next_frame();
  EXPECT_FALSE(shown.blank);
  EXPECT_EQ(pixel(shown, 1000 % 320, 2 * (1000 / 320)), 0x0F);
  EXPECT_EQ(shown.dac, s.m.vga().dac());
}

TEST(VgaAttribute, ReadingInputStatusResetsTheFlipFlopToIndex) {
  Screen s;
  s.m.in8(Vga::k_input_status_1);
  s.m.out8(k_attr, 0x31);  // index 0x11 (overscan) with PAS: the next write is data
  s.m.out8(k_attr, 0x05);
  EXPECT_EQ(s.m.vga().attribute(0x11), 0x05);
  EXPECT_TRUE(s.m.vga().palette_address_source());

  // Without the reset, 0x00 would be data for index 0x11; after it, it is an index with PAS clear.
  s.m.out8(k_attr, 0x31);
  s.m.in8(Vga::k_input_status_1);
  s.m.out8(k_attr, 0x00);
  EXPECT_FALSE(s.m.vga().palette_address_source());
  EXPECT_EQ(s.m.vga().attribute(0x11), 0x05);
}

TEST(VgaDac, WriteIndexAutoIncrementsAfterBlueAndMasksToSixBits) {
  Screen s;
  s.m.out8(k_dac_write_index, 10);
  constexpr uint8_t values[] = {1, 2, 3, 0x40 | 4, 0xFF, 0x80 | 6, 63};
  for (const uint8_t v : values) s.m.out8(k_dac_data, v);
  EXPECT_EQ((s.m.vga().dac_entry(10)), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ((s.m.vga().dac_entry(11)), (std::array<uint8_t, 3>{4, 63, 6}));
  EXPECT_EQ(s.m.vga().dac_entry(12)[0], 63);
  EXPECT_EQ(s.m.in8(k_dac_write_index), 12);

  // A new write index starts again at red.
  s.m.out8(k_dac_write_index, 12);
  s.m.out8(k_dac_data, 9);
  s.m.out8(k_dac_data, 8);
  s.m.out8(k_dac_data, 7);
  EXPECT_EQ((s.m.vga().dac_entry(12)), (std::array<uint8_t, 3>{9, 8, 7}));

  // Past entry 255 the index wraps to 0.
  s.m.out8(k_dac_write_index, 255);
  for (uint8_t v = 30; v < 36; ++v) s.m.out8(k_dac_data, v);
  EXPECT_EQ((s.m.vga().dac_entry(255)), (std::array<uint8_t, 3>{30, 31, 32}));
  EXPECT_EQ((s.m.vga().dac_entry(0)), (std::array<uint8_t, 3>{33, 34, 35}));
}

TEST(VgaDac, ReadIndexReturnsRedGreenBlueAndMovesOn) {
  Screen s;
  s.m.out8(k_dac_write_index, 240);
  for (int e = 240; e < 256; ++e)
    for (int c = 0; c < 3; ++c) s.m.out8(k_dac_data, uint8_t((e - 240) * 4 + c));
  s.m.out8(k_dac_read_index, 250);
  for (int e = 250; e < 256; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.m.in8(k_dac_data), (e - 240) * 4 + c) << e << "/" << c;
  // Reading does not move the write index, and the read index wraps past 255.
  EXPECT_EQ(s.m.in8(k_dac_write_index), 0);
  const auto first = s.m.vga().dac_entry(0);
  EXPECT_EQ(s.m.in8(k_dac_data), first[0]);
  // A read index in the middle of an entry starts over at red.
  s.m.out8(k_dac_read_index, 241);
  s.m.in8(k_dac_data);
  s.m.out8(k_dac_read_index, 242);
  EXPECT_EQ(s.m.in8(k_dac_data), 8);
}

TEST(VgaDac, FrameCarriesTheDacAsItWasAtTheStartOfTheFrame) {
  Screen s;
  s.m.out8(k_dac_write_index, 0);
  for (int i = 0; i < 768; ++i) s.m.out8(k_dac_data, uint8_t(i * 7));
  const VgaFrame& f = s.next_frame();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(f.dac[std::size_t(i)], (i * 7) & 0x3F) << i;
}

}  // namespace
}  // namespace zorvante
