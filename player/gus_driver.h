#pragma once
// The GF1 driver: every port access of the player to the sound card, at `gus_base`. Register numbers and
// bits are the chip's own; a delay is six reads of the mix-control port, giving the chip time to take a
// write.
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/machine.h"
#include "player/tables.h"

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

// The voice address registers: bits 19..7 of a byte address in the high word, bits 6..0 at the top of the
// low word, the fraction bits below them 0.
constexpr uint16_t address_high(uint32_t address) {
  return uint16_t(address >> 7);
}
constexpr uint16_t address_low(uint32_t address) {
  return uint16_t((address & 0x7F) << 9);
}

// The register primitives and voice operations over a port bus: the machine, or in a test anything with the
// machine's in8/in16/out8/out16.
template <class Bus>
class BasicGusPorts {
 public:
  BasicGusPorts(Bus& bus, uint16_t base) : bus_(bus), base_(base) {}

  void select_voice(int voice) { bus_.out8(port(gf1_port::voice_select), uint8_t(voice)); }
  void write8(uint8_t reg, uint8_t value) {
    select_register(reg);
    bus_.out8(port(gf1_port::data8), value);
  }
  void write16(uint8_t reg, uint16_t value) {
    select_register(reg);
    bus_.out16(port(gf1_port::data16), value);
  }
  uint8_t read8(uint8_t reg) {
    select_register(reg);
    return bus_.in8(port(gf1_port::data8));
  }
  uint16_t read16(uint8_t reg) {
    select_register(reg);
    return bus_.in16(port(gf1_port::data16));
  }
  // Six reads of the mix-control port: time for the chip to take the last write.
  void delay() {
    for (int i = 0; i < 6; ++i) bus_.in8(port(gf1_port::mix_control));
  }
  void mix_control(uint8_t value) { bus_.out8(port(gf1_port::mix_control), value); }
  uint8_t read_port(uint16_t offset) { return bus_.in8(port(offset)); }

  // One byte into sound memory at a 24-bit address; no delay.
  void dram_poke(uint32_t address, uint8_t value) {
    write16(gf1_reg::dram_address_low, uint16_t(address & 0xFFFF));
    write8(gf1_reg::dram_address_high, uint8_t((address >> 16) & 0xFF));
    bus_.out8(port(gf1_port::dram_data), value);
  }

  // Bytes into sound memory from a 24-bit address on, each by dram_poke. On the machine the chip takes the
  // whole run at once (Gf1::upload_dram: the same memory, registers and time); dram_poke stays the rule.
  void dram_upload(uint32_t address, std::span<const uint8_t> bytes) {
    if constexpr (std::is_same_v<Bus, Machine>) {
      if (Gf1* chip = bus_.gf1(); chip && chip->base_port() == base_) {
        chip->upload_dram(address, bytes, bus_.now_ns());
        return;
      }
    }
    dram_upload_by_ports(address, bytes);
  }
  // The same, always through the ports.
  void dram_upload_by_ports(uint32_t address, std::span<const uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) dram_poke(uint32_t(address + i) & 0xFFFFFF, bytes[i]);
  }

  // Voice operations on the selected voice.
  void stop_voice() { write8(gf1_reg::voice_control, k_voice_stop); }
  void set_position(uint32_t address) {
    write16(gf1_reg::position_high, address_high(address));
    write16(gf1_reg::position_low, address_low(address));
    delay();
  }
  void set_end_and_loop(uint32_t end, uint32_t loop_start) {
    write16(gf1_reg::end_high, address_high(end));
    write16(gf1_reg::end_low, address_low(end));
    write16(gf1_reg::loop_start_high, address_high(loop_start));
    write16(gf1_reg::loop_start_low, address_low(loop_start));
  }
  void start_voice(uint8_t mode) {
    write8(gf1_reg::voice_control, mode);
    delay();
  }
  // Byte address bits 0..15 of the voice's position.
  uint16_t read_position() {
    const uint16_t high = read16(gf1_reg::read_position_high);
    const uint16_t low = read16(gf1_reg::read_position_low);
    return uint16_t((high << 7) | ((low >> 9) & 0x7F));
  }
  void set_volume(uint16_t from, uint16_t to) {
    write8(gf1_reg::ramp_control, k_ramp_stop);
    // Volumes whose top bytes agree are closer than the ramp's limits can tell: set the target at once.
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
  void ramp_down(uint16_t from) {
    write8(gf1_reg::ramp_control, k_ramp_stop);
    write16(gf1_reg::ramp_start, k_silence_volume);
    write16(gf1_reg::ramp_end, from);
    write8(gf1_reg::ramp_control, k_ramp_down);
  }
  void set_frequency(uint16_t fc) { write16(gf1_reg::frequency, fc); }
  // Stops voices count-1 down to 0, voice and ramp.
  void stop_voices(int count) {
    for (int voice = count - 1; voice >= 0; --voice) {
      select_voice(voice);
      write8(gf1_reg::voice_control, k_voice_stop);
      write8(gf1_reg::ramp_control, k_ramp_stop);
    }
  }
  void set_pans(int channel_count) {
    for (int voice = 0; voice < channel_count; ++voice) {
      select_voice(voice);
      write8(gf1_reg::pan, pan_position(channel_count, voice));
    }
  }

 private:
  uint16_t port(uint16_t offset) const { return uint16_t(base_ + offset); }
  void select_register(uint8_t reg) { bus_.out8(port(gf1_port::register_select), reg); }
  Bus& bus_;
  uint16_t base_;
};
using GusPorts = BasicGusPorts<Machine>;

// A channel volume 0..63 to a GF1 volume word, scaled by the module's master scale (halves round up).
uint16_t gf1_volume(uint16_t volume, uint16_t master_scale);

}  // namespace zorvante
