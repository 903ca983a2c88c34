#pragma once
// The GF1 driver: every port access of the player to the sound card, at `gus_base`. Register numbers and
// bits are the chip's own; a delay is six reads of the mix-control port, giving the chip time to take a write.
#include <cstdint>

#include "platform/machine.h"

namespace zorvante {

struct Player;

namespace gf1_reg {
inline constexpr uint8_t voice_control = 0x00;
inline constexpr uint8_t frequency = 0x01;
inline constexpr uint8_t loop_start_high = 0x02;
inline constexpr uint8_t loop_start_low = 0x03;
inline constexpr uint8_t end_high = 0x04;
inline constexpr uint8_t end_low = 0x05;
inline constexpr uint8_t ramp_rate = 0x06;
inline constexpr uint8_t ramp_start = 0x07;
inline constexpr uint8_t ramp_end = 0x08;
inline constexpr uint8_t volume = 0x09;
inline constexpr uint8_t position_high = 0x0A;
inline constexpr uint8_t position_low = 0x0B;
inline constexpr uint8_t pan = 0x0C;
inline constexpr uint8_t ramp_control = 0x0D;
inline constexpr uint8_t active_voices = 0x0E;
inline constexpr uint8_t dma_control = 0x41;
inline constexpr uint8_t dram_address_low = 0x43;
inline constexpr uint8_t dram_address_high = 0x44;
inline constexpr uint8_t timer_control = 0x45;
inline constexpr uint8_t sampling_control = 0x49;
inline constexpr uint8_t reset = 0x4C;
inline constexpr uint8_t read_position_high = 0x8A;
inline constexpr uint8_t read_position_low = 0x8B;
inline constexpr uint8_t irq_source = 0x8F;
}  // namespace gf1_reg

namespace gf1_port {
inline constexpr uint16_t mix_control = 0x000;
inline constexpr uint16_t irq_status = 0x006;
inline constexpr uint16_t voice_select = 0x102;
inline constexpr uint16_t register_select = 0x103;
inline constexpr uint16_t data16 = 0x104;
inline constexpr uint16_t data8 = 0x105;
inline constexpr uint16_t dram_data = 0x107;
}  // namespace gf1_port

inline constexpr uint8_t k_voice_stop = 3;
inline constexpr uint8_t k_ramp_stop = 3;
inline constexpr uint8_t k_ramp_up = 0x00;
inline constexpr uint8_t k_ramp_down = 0x40;
inline constexpr int k_active_voices = 20;

class GusPorts {
 public:
  GusPorts(Machine& machine, uint16_t base) : machine_(machine), base_(base) {}

  void select_voice(int voice) { machine_.out8(port(gf1_port::voice_select), uint8_t(voice)); }
  void write8(uint8_t reg, uint8_t value);
  void write16(uint8_t reg, uint16_t value);
  uint8_t read8(uint8_t reg);
  uint16_t read16(uint8_t reg);
  void delay();
  void mix_control(uint8_t value) { machine_.out8(port(gf1_port::mix_control), value); }
  uint8_t read_port(uint16_t offset) { return machine_.in8(port(offset)); }

  // One byte into sound memory at a 24-bit address; no delay.
  void dram_poke(uint32_t address, uint8_t value);
  // Voice operations on the selected voice.
  void stop_voice() { write8(gf1_reg::voice_control, k_voice_stop); }
  void set_position(uint32_t address);  // then one delay
  void set_end_and_loop(uint32_t end, uint32_t loop_start);
  void start_voice(uint8_t mode);  // then one delay
  uint16_t read_position();        // byte address bits 0..15
  void set_volume(uint16_t from, uint16_t to);
  void ramp_down(uint16_t from);
  void set_frequency(uint16_t fc) { write16(gf1_reg::frequency, fc); }
  // Stops voices count-1 down to 0.
  void stop_voices(int count);
  void set_pans(int channel_count);

 private:
  uint16_t port(uint16_t offset) const { return uint16_t(base_ + offset); }
  void select_register(uint8_t reg) { machine_.out8(port(gf1_port::register_select), reg); }
  Machine& machine_;
  uint16_t base_;
};

// The voice address registers: bits 19..7 of a byte address in the high word, bits 6..0 at the top of the
// low word, the fraction bits below them 0.
constexpr uint16_t address_high(uint32_t address) { return uint16_t(address >> 7); }
constexpr uint16_t address_low(uint32_t address) { return uint16_t((address & 0x7F) << 9); }

// A channel volume 0..63 to a GF1 volume word, scaled by the module's master scale (halves round up).
uint16_t gf1_volume(uint16_t volume, uint16_t master_scale);

}  // namespace zorvante
