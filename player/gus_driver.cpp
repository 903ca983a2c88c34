#include "player/gus_driver.h"

#include "player/player.h"
#include "player/tables.h"

namespace zorvante {

void GusPorts::write8(uint8_t reg, uint8_t value) {
  select_register(reg);
  machine_.out8(port(gf1_port::data8), value);
}

void GusPorts::write16(uint8_t reg, uint16_t value) {
  select_register(reg);
  machine_.out16(port(gf1_port::data16), value);
}

uint8_t GusPorts::read8(uint8_t reg) {
  select_register(reg);
  return machine_.in8(port(gf1_port::data8));
}

uint16_t GusPorts::read16(uint8_t reg) {
  select_register(reg);
  return machine_.in16(port(gf1_port::data16));
}

void GusPorts::delay() {
  for (int i = 0; i < 6; ++i) machine_.in8(port(gf1_port::mix_control));
}

void GusPorts::dram_poke(uint32_t address, uint8_t value) {
  write16(gf1_reg::dram_address_low, uint16_t(address & 0xFFFF));
  write8(gf1_reg::dram_address_high, uint8_t((address >> 16) & 0xFF));
  machine_.out8(port(gf1_port::dram_data), value);
}

void GusPorts::set_position(uint32_t address) {
  write16(gf1_reg::position_high, address_high(address));
  write16(gf1_reg::position_low, address_low(address));
  delay();
}

void GusPorts::set_end_and_loop(uint32_t end, uint32_t loop_start) {
  write16(gf1_reg::end_high, address_high(end));
  write16(gf1_reg::end_low, address_low(end));
  write16(gf1_reg::loop_start_high, address_high(loop_start));
  write16(gf1_reg::loop_start_low, address_low(loop_start));
}

void GusPorts::start_voice(uint8_t mode) {
  write8(gf1_reg::voice_control, mode);
  delay();
}

uint16_t GusPorts::read_position() {
  const uint16_t high = read16(gf1_reg::read_position_high);
  const uint16_t low = read16(gf1_reg::read_position_low);
  return uint16_t((high << 7) | ((low >> 9) & 0x7F));
}

void GusPorts::set_volume(uint16_t from, uint16_t to) {
  write8(gf1_reg::ramp_control, k_ramp_stop);
  // Volumes whose top bytes agree are closer than a ramp's step: set the target at once.
  if ((from >> 8) == (to >> 8)) {
    write16(gf1_reg::volume, to);
    return;
  }
  const bool up = from < to;
  // The ramp limits are 8-bit registers; the word transfer hands them the volume's high byte.
  write16(gf1_reg::ramp_start, up ? from : to);
  write16(gf1_reg::ramp_end, up ? to : from);
  write8(gf1_reg::ramp_control, up ? k_ramp_up : k_ramp_down);
}

void GusPorts::ramp_down(uint16_t from) {
  write8(gf1_reg::ramp_control, k_ramp_stop);
  write16(gf1_reg::ramp_start, k_silence_volume);
  write16(gf1_reg::ramp_end, from);
  write8(gf1_reg::ramp_control, k_ramp_down);
}

void GusPorts::stop_voices(int count) {
  for (int voice = count - 1; voice >= 0; --voice) {
    select_voice(voice);
    write8(gf1_reg::voice_control, k_voice_stop);
    write8(gf1_reg::ramp_control, k_ramp_stop);
  }
}

void GusPorts::set_pans(int channel_count) {
  for (int voice = 0; voice < channel_count; ++voice) {
    select_voice(voice);
    write8(gf1_reg::pan, pan_position(channel_count, voice));
  }
}

uint16_t gf1_volume(uint16_t volume, uint16_t master_scale) {
  // The last bit shifted out rounds the index up, so 63 at scale 32 reaches entry 32.
  const uint32_t index = (uint32_t(volume) * master_scale + 32u) >> 6;
  return volume_table[index < volume_table.size() ? index : volume_table.size() - 1];
}

void gus_init(Player& player, Machine& machine) {
  // frequency_table is built at compile time from the period formula; nothing to compute here.
  GusPorts gus(machine, player.gus_base);
  gus.write8(gf1_reg::reset, 0);
  gus.delay();
  gus.write8(gf1_reg::reset, 1);
  gus.delay();
  gus.write8(gf1_reg::dma_control, 0);
  gus.write8(gf1_reg::timer_control, 0);
  gus.write8(gf1_reg::sampling_control, 0);
  gus.write8(gf1_reg::active_voices, uint8_t(0xC0 | (k_active_voices - 1)));
  // Pending interrupts clear on reading their sources.
  gus.read_port(gf1_port::irq_status);
  gus.read8(gf1_reg::dma_control);
  gus.read8(gf1_reg::sampling_control);
  gus.read8(gf1_reg::irq_source);
  gus.stop_voices(32);
  gus.read8(gf1_reg::dma_control);
  gus.read8(gf1_reg::sampling_control);
  gus.read8(gf1_reg::irq_source);
  gus.write8(gf1_reg::reset, 7);  // run, DAC on, interrupts enabled
  for (int voice = 0; voice < k_active_voices; ++voice) {
    gus.select_voice(voice);
    gus.write8(gf1_reg::ramp_rate, 0x3F);
    gus.write16(gf1_reg::volume, k_silence_volume);
  }
}

}  // namespace zorvante
