#pragma once
// The GF1 synthesizer of the sound card at a base port 0x2X0: ports base+0x000..0x00F and base+0x100..0x10F.
// 1 MB of DRAM, 32 voices, volume ramps, pan; the output is rendered on the machine's clock at
// 617,400 / active voices stereo samples per second and handed to a sink.
//
// Timing: output sample k after the last change of the active-voice count happens at exactly
// anchor + k * voices / 617,400 s. Every port access first renders the samples due before its moment, then
// takes effect, so a register write changes the output from the first sample at or after the write.
//
// Ports: +0x000 mix control (write; reads are open bus and only delay), +0x006 interrupt status, +0x102 voice
// select, +0x103 register select, +0x104/+0x105 data low/high (a 16-bit register takes a word at +0x104 or
// the low byte at +0x104 and commits on the high byte at +0x105; an 8-bit register takes the byte at +0x105),
// +0x107 DRAM data at the address of registers 0x43/0x44.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/gf1_voice.h"
#include "platform/port_device.h"
#include "platform/shared_blocks.h"
#include "platform/zeroed_array.h"

namespace zorvante {

class Gf1 : public PortDevice {
 public:
  // The chip serves one active voice per tick of this clock.
  static constexpr int64_t k_voice_clock_hz = 617'400;
  static constexpr int k_voice_count = 32;
  static constexpr int k_min_active_voices = 14;
  static constexpr uint32_t k_dram_size = k_gf1_dram_mask + 1;

  explicit Gf1(uint16_t base_port);
  ~Gf1() override;

  uint16_t base_port() const { return base_; }

  uint8_t read8(uint16_t port, int64_t now_ns) override;
  void write8(uint16_t port, uint8_t value, int64_t now_ns) override;
  uint16_t read16(uint16_t port, int64_t now_ns) override;
  void write16(uint16_t port, uint16_t value, int64_t now_ns) override;

  // Renders every output sample due before now_ns and hands them to the sink.
  void run_until(int64_t now_ns);
  // Interleaved stereo 16-bit samples and the rate they were produced at.
  using Sink = std::function<void(std::span<const int16_t> stereo, int rate_hz)>;
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  // 617,400 / active voices, rounded down (exact for the 14, 15, 18, 20, 21 ... voices whose rate is whole).
  int output_rate_hz() const { return int(k_voice_clock_hz / active_voices_); }
  int active_voices() const { return active_voices_; }
  // Output samples (stereo pairs) rendered since power-on.
  int64_t samples_rendered() const { return samples_total_; }
  // Whether the output is heard: the chip runs, its DAC is on and the mix control has the output on.
  bool output_enabled() const;

  uint8_t dram(uint32_t address) const { return dram_[address & k_gf1_dram_mask]; }

  // Fast path of a driver's upload: the state that these port writes for each byte in turn, all at now_ns,
  // leave: register select 0x43 at +0x103, the address's low word at +0x104, select 0x44, bits 16-23 at
  // +0x105, the byte at +0x107 (address + i for byte i, wrapping at 24 bits). write8 and write16 are the
  // exact rule; a test runs both.
  void upload_dram(uint32_t address, std::span<const uint8_t> bytes, int64_t now_ns);
  const Gf1Voice& voice(int index) const { return voices_[size_t(index & 0x1F)]; }

  // Everything but the sink (and the scratch of one render), for a snapshot put back in place
  // (Machine::save_state): the DRAM shared with `like` where it is equal.
  struct State {
    SharedBlocks dram;
    std::array<Gf1Voice, k_voice_count> voices;
    uint32_t dram_address;
    uint8_t voice_select, register_select, data_low, mix_control, reset, active_voices_register;
    int active_voices;
    uint8_t dma_control, timer_control, sampling_control;
    std::array<uint8_t, 256> other_registers;
    int64_t anchor_units, samples_since_anchor, samples_total;
  };
  State save_state(const State* like) const;
  void restore_state(const State& state);

 private:
  static constexpr uint32_t k_block_samples = 512;

  void reset_chip();
  void write_register(uint8_t reg, uint16_t word, uint8_t byte);
  uint16_t read_register(uint8_t reg);
  void set_active_voices(int voices);
  void render(int64_t count);

  uint16_t base_;
  ZeroedBytes dram_;
  std::array<Gf1Voice, k_voice_count> voices_{};
  uint32_t dram_address_ = 0;
  uint8_t voice_select_ = 0;
  uint8_t register_select_ = 0;
  uint8_t data_low_ = 0;  // the byte latched at +0x104 for a 16-bit register
  uint8_t mix_control_ = 0x03;
  uint8_t reset_ = 0x00;  // the chip powers up held in reset
  uint8_t active_voices_register_ = 0xCD;
  int active_voices_ = k_min_active_voices;
  uint8_t dma_control_ = 0;
  uint8_t timer_control_ = 0;
  uint8_t sampling_control_ = 0;
  std::array<uint8_t, 256> other_registers_{};

  // The sample clock: sample k since the anchor happens at (anchor_units_ + k * voices * 5,000,000) units of
  // 1/3,087 ns, which is k * voices / 617,400 s exactly.
  int64_t anchor_units_ = 0;
  int64_t samples_since_anchor_ = 0;
  int64_t samples_total_ = 0;

  std::array<int32_t, 2 * k_block_samples> mix_{};
  std::array<int16_t, 2 * k_block_samples> out_{};
  Sink sink_;
};

}  // namespace zorvante
