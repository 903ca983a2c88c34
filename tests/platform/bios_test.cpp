// BIOS video mode sets: mode 13h loads the register values of a standard VGA BIOS, the default DAC set,
// cleared video memory and PAS, whatever state the card was in; mode 3 brings back the cleared text screen.
#include <gtest/gtest.h>

#include <array>

#include "platform/machine.h"

namespace zorvante {
namespace {

// Leaves the card in a state no mode set would: unchained, odd registers, a palette, PAS clear, bytes in
// every plane, the attribute flip-flop at "data".
void scramble(Machine& m) {
  m.out16(0x3C4, 0x0604);
  m.out16(0x3C4, 0x0F02);
  m.memory().fill(0xA000, 0, 0x10000, 0x5A);
  m.out16(0x3CE, 0x0304);
  m.out16(0x3CE, 0x0805);
  for (uint8_t i = 0; i < 0x19; ++i) m.out16(0x3D4, uint16_t(0x7700 | i));
  m.out8(0x3C8, 0);
  for (int i = 0; i < 768; ++i) m.out8(0x3C9, 0x21);
  m.out8(0x3C6, 0x0F);
  m.in8(Vga::k_input_status_1);
  m.out8(0x3C0, 0x10);  // index 0x10, PAS clear: the flip-flop now expects data
}

TEST(BiosMode13h, LoadsTheStandardRegisterValues) {
  Machine m;
  scramble(m);
  m.bios().set_video_mode(Bios::k_mode_13h);
  EXPECT_EQ(m.bios().get_video_mode(), 0x13);
  const Vga& vga = m.vga();

  constexpr std::array<uint8_t, 4> sequencer = {0x01, 0x0F, 0x00, 0x0E};  // indices 1 to 4
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(vga.sequencer(i + 1), sequencer[std::size_t(i)]) << "sequencer " << i + 1;
  constexpr std::array<uint8_t, 9> graphics = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(vga.graphics(i), graphics[std::size_t(i)]) << "graphics " << i;
  constexpr std::array<uint8_t, 25> crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                            0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                            0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
  for (int i = 0; i < 25; ++i) EXPECT_EQ(vga.crtc(i), crtc[std::size_t(i)]) << "crtc " << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.attribute(i), i) << "attribute " << i;
  EXPECT_EQ(vga.attribute(0x10), 0x41);
  EXPECT_EQ(vga.start_address(), 0);
  EXPECT_TRUE(vga.palette_address_source());

  // Through the ports, as a program reads them back.
  EXPECT_EQ(m.in8(0x3CC), 0x63);  // misc output
  EXPECT_EQ(m.in8(0x3C6), 0xFF);  // PEL mask
  m.out8(0x3D4, 0x09);
  EXPECT_EQ(m.in8(0x3D5), 0x41);
  m.out8(0x3C4, 0x04);
  EXPECT_EQ(m.in8(0x3C5), 0x0E);
}

TEST(BiosMode13h, ClearsEveryPlaneAndResetsTheAttributeFlipFlop) {
  Machine m;
  scramble(m);
  ASSERT_FALSE(m.vga().all_planes_zero());
  ASSERT_FALSE(m.vga().palette_address_source());
  m.bios().set_video_mode(Bios::k_mode_13h);
  EXPECT_TRUE(m.vga().all_planes_zero());
  // The next write to 0x3C0 is an index again: 0x00 clears PAS rather than landing as data.
  m.out8(0x3C0, 0x00);
  EXPECT_FALSE(m.vga().palette_address_source());
  EXPECT_EQ(m.vga().attribute(0x10), 0x41);
}

TEST(BiosMode13h, LoadsTheDefaultDacSet) {
  Machine m;
  scramble(m);
  m.bios().set_video_mode(Bios::k_mode_13h);
  struct Case {
    int entry;
    std::array<uint8_t, 3> rgb;
  };
  // The 16 EGA colours, the grey ramp, then hues around the circle from blue, and black at the end.
  constexpr Case cases[] = {
      {0, {0, 0, 0}},     {1, {0, 0, 42}},    {6, {42, 21, 0}},  {7, {42, 42, 42}},  {8, {21, 21, 21}},
      {15, {63, 63, 63}}, {16, {0, 0, 0}},    {17, {5, 5, 5}},   {24, {28, 28, 28}}, {31, {63, 63, 63}},
      {32, {0, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},  {44, {63, 63, 0}},  {48, {0, 63, 0}},
      {52, {0, 63, 63}},  {56, {31, 31, 63}}, {104, {0, 0, 28}}, {176, {0, 0, 16}},  {247, {11, 12, 16}},
      {248, {0, 0, 0}},   {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(m.vga().dac_entry(c.entry), c.rgb) << "entry " << c.entry;
  // Read back through the DAC ports too.
  m.out8(0x3C7, 9);
  EXPECT_EQ(m.in8(0x3C9), 21);
  EXPECT_EQ(m.in8(0x3C9), 21);
  EXPECT_EQ(m.in8(0x3C9), 63);
}

TEST(BiosMode13h, FrameAfterTheModeSetIsBlackAndShown) {
  Machine m;
  scramble(m);
  m.bios().set_video_mode(Bios::k_mode_13h);
  bool blank = true;
  bool graphics = false;
  int nonzero = 0;
  m.set_on_frame([&](const VgaFrame& f) {
    blank = f.blank;
    graphics = f.graphics;
    nonzero = 0;
    for (const uint8_t p : f.pixels) nonzero += p != 0;
  });
  m.advance_to(m.vga().next_event_ns());
  EXPECT_TRUE(graphics);
  EXPECT_FALSE(blank);
  EXPECT_EQ(nonzero, 0);
}

TEST(BiosMode3, ClearsTheConsoleAndTheVgaReturnsToText) {
  Machine m;
  m.bios().set_video_mode(Bios::k_mode_13h);
  const int clears = m.console().clear_count();
  for (const char c : std::string("Some text\r\nmore")) m.console().put(uint8_t(c));
  ASSERT_FALSE(m.console().text().empty());
  m.bios().set_video_mode(Bios::k_mode_text);
  EXPECT_EQ(m.bios().get_video_mode(), 0x03);
  EXPECT_EQ(m.console().text(), "");
  EXPECT_EQ(m.console().clear_count(), clears + 1);
  EXPECT_EQ(m.console().cursor_row(), 0);
  EXPECT_EQ(m.console().cursor_column(), 0);
  EXPECT_EQ(m.vga().graphics(6) & 0x01, 0);  // alphanumeric
  EXPECT_EQ(m.vga().sequencer(4) & 0x08, 0);
  // The text buffer holds blanks in light grey on black.
  EXPECT_EQ(m.vga().plane_byte(0, 0), 0x20);
  EXPECT_EQ(m.vga().plane_byte(1, 0), 0x07);
  EXPECT_EQ(m.vga().plane_byte(0, 2 * 80 * 25 - 2), 0x20);
}

TEST(BiosMode3, MachineStartsInTextModeWithAnEmptyScreen) {
  Machine m;
  EXPECT_EQ(m.bios().get_video_mode(), 0x03);
  EXPECT_EQ(m.console().text(), "");
}

TEST(BiosKeys, TypedKeysComeFirstThenTheKeySource) {
  Machine m;
  m.bios().type_key(0x3920);
  m.bios().type_key(0x1C0D);
  int asked = 0;
  m.bios().set_key_source([&] {
    ++asked;
    return uint16_t(0x011B);
  });
  EXPECT_EQ(m.bios().wait_key(), 0x3920);
  EXPECT_EQ(m.bios().wait_key(), 0x1C0D);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(m.bios().wait_key(), 0x011B);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace zorvante
