#include "player/gus_driver.h"

#include "player/player.h"
#include "player/tables.h"

namespace zorvante {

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
