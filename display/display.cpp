/*
 * Drives the VGA through the machine's ports: addressing mode, plane mask, page start, retrace
 * timing and the DAC. Registers are reached by an index and then data, so the functions offered
 * here select theirs before writing. Colours pass from a colour map through palette_of to the DAC,
 * at once or in retrace-paced steps. The caller's Palette carries the levels from a fade in to a
 * later fade out.
 */
#include "display/display.h"

namespace zorvante {

namespace {

// Read-modify-write of an indexed register: index, read data, write data.
void modify_register(Machine& m, uint16_t index_port, uint8_t index, uint8_t and_mask, uint8_t or_mask) {
  m.out8(index_port, index);
  const uint16_t data_port = uint16_t(index_port + 1);
  const uint8_t value = m.in8(data_port);
  // The AND comes before the OR, and bits outside both changes survive: 0xF7 with 0x00 clears bit
  // 3 alone, 0xFF with 0x40 sets bit 6 alone.
  m.out8(data_port, uint8_t((value & and_mask) | or_mask));
}

// The DAC moves to the next entry after the third write, so a caller sets the write index once for
// a run of entries.
void write_dac_entry(Machine& m, const uint8_t* rgb) {
  m.out8(k_dac_data, rgb[0]);
  m.out8(k_dac_data, rgb[1]);
  m.out8(k_dac_data, rgb[2]);
}

}  // namespace

void set_unchained_mode(Machine& m) {
  modify_register(m, k_sequencer_index, 0x04, 0xF7, 0x00);  // chain-4 off
  modify_register(m, k_crtc_index, 0x14, 0xBF, 0x00);       // doubleword addressing off
  modify_register(m, k_crtc_index, 0x17, 0xFF, 0x40);       // byte addressing on
}

void wait_retrace(Machine& m) {
  // Waiting for the bit to clear first makes a call during a retrace wait for the next one.
  m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
  m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
}

void wait_retrace_end(Machine& m) {
  m.poll_in8_until(k_input_status_1, k_retrace_bit, k_retrace_bit);
  m.poll_in8_until(k_input_status_1, k_retrace_bit, 0);
}

void set_plane_mask(Machine& m, uint8_t mask) {
  m.out8(k_sequencer_index, 2);
  m.out8(k_sequencer_data, mask);
}

void show_page(Machine& m, uint16_t start) {
  m.out8(k_crtc_index, 0x0C);
  // Start 16,000 is 0x3E80: 0x3E goes to register 0x0C, 0x80 to 0x0D.
  m.out8(k_crtc_data, uint8_t(start >> 8));
  m.out8(k_crtc_index, 0x0D);
  m.out8(k_crtc_data, uint8_t(start & 0xFF));
}

void clear_page(Machine& m, uint16_t segment, uint32_t count) {
  // One byte written now clears four pixels. The mask stays at all planes afterwards.
  set_plane_mask(m, 0x0F);
  m.memory().fill(segment, 0, count, 0);
}

Palette palette_of(ColourMap colour_map) {
  Palette palette{};
  for (std::size_t e = 0; e < 256; ++e) {
    palette[3 * e + 0] = uint8_t(colour_map[3 * e + 2] >> 2);
    palette[3 * e + 1] = uint8_t(colour_map[3 * e + 1] >> 2);
    palette[3 * e + 2] = uint8_t(colour_map[3 * e + 0] >> 2);
  }
  return palette;
}

void upload_dac(Machine& m, const Palette& palette, int entries) {
  m.out8(k_dac_write_index, 0);
  for (int e = 0; e < entries; ++e) write_dac_entry(m, &palette[std::size_t(3 * e)]);
}

void upload_palette(Machine& m, ColourMap colour_map) {
  upload_dac(m, palette_of(colour_map));
}

void set_black_palette(Machine& m) {
  m.out8(k_dac_write_index, 0);
  for (int i = 0; i < 768; ++i) m.out8(k_dac_data, 0);
}

void set_white_palette(Machine& m) {
  m.out8(k_dac_write_index, 0);
  for (int i = 0; i < 768; ++i) m.out8(k_dac_data, 63);
}

void fade_in_palette(Machine& m, ColourMap colour_map, Palette& current, int entries) {
  const Palette target = palette_of(colour_map);
  current.fill(0);  // the fade starts from black whatever the DAC holds
  // Levels run from 0 to 63, so 64 steps reach any target: 200 in the colour map becomes 50,
  // reached at the 50th step and then held.
  for (int step = 0; step < 64; ++step) {
    wait_retrace(m);
    m.out8(k_dac_write_index, 0);
    for (int e = 0; e < entries; ++e) {
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = current[std::size_t(3 * e + c)];
        if (v != target[std::size_t(3 * e + c)]) ++v;
      }
      write_dac_entry(m, &current[std::size_t(3 * e)]);
    }
  }
}

void fade_out_palette(Machine& m, Palette& current) {
  for (int step = 0; step < 64; ++step) {
    wait_retrace(m);
    m.out8(k_dac_write_index, 0);
    for (int e = 0; e < 256; ++e) {
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = current[std::size_t(3 * e + c)];
        if (v != 0) --v;
      }
      write_dac_entry(m, &current[std::size_t(3 * e)]);
    }
  }
}

void upload_grey_ramp(Machine& m) {
  m.out8(k_dac_write_index, 240);
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) m.out8(k_dac_data, uint8_t(4 * k));
}

void fade_step_top16(Machine& m) {
  for (int e = 240; e < 256; ++e) {
    m.out8(k_dac_read_index, uint8_t(e));
    uint8_t rgb[3];
    for (uint8_t& c : rgb) {
      c = m.in8(k_dac_data);
      if (c != 0) --c;
    }
    // The three reads moved the DAC past this entry, so it is selected again for writing.
    m.out8(k_dac_write_index, uint8_t(e));
    write_dac_entry(m, rgb);
  }
}

}  // namespace zorvante
