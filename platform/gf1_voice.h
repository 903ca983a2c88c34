#pragma once
// One voice of the GF1: its registers in the chip's own formats and the loop that plays it into a mix.
//
// Choices where descriptions of the chip disagree, used consistently by the whole model:
// - Volume curve: the exponent/mantissa form. The 12-bit volume is EEEE MMMMMMMM and its amplitude is
//   (256 + M) * 2^E / 2^24 of full scale, linear between octaves, as the chip's floating-point volume word
//   reads. Volume 0 is silence.
// - Pan law: a pan position subtracts an attenuation from the 12-bit volume on each side (the chip's
//   equal-power table, 256 steps being one octave), so pan works in the same log domain as the volume.
// - End boundary: after every step the position is compared with the end address, and pos >= end loops
//   (to loop start + overshoot) or stops (held at the end). The byte at the end address is only ever heard
//   through interpolation, as the next byte after the last one played.
// - A stopped voice contributes nothing (drivers park stopped voices on silence anyway).
// - Mix scale: volume 4095 with full-scale data is the DAC's full scale on an unattenuated side. A MOD
//   player's loudest volume (word 57216, 12-bit 0xDF8) is 0.246 of that, so four channels at full volume
//   with full-scale samples at pans 6, 9, 9, 6 peak near 0.73 of full scale: no clipping. Sums beyond full
//   scale saturate, as the card's DAC clips.
// Not modelled: 16-bit sample data (bit 2), backward and bidirectional play (bits 4 and 6), wave and ramp
// interrupts; the voice plays 8-bit signed data forward.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace zorvante {

// Bits of the voice control (register 0x00) and ramp control (0x0D) bytes.
namespace gf1_bits {
inline constexpr uint8_t k_stopped = 0x01;  // set by the chip when the voice or ramp has stopped
inline constexpr uint8_t k_stop = 0x02;     // written by the driver to stop it
inline constexpr uint8_t k_loop = 0x08;
inline constexpr uint8_t k_bidirectional = 0x10;
inline constexpr uint8_t k_decreasing = 0x40;
}  // namespace gf1_bits

inline constexpr uint32_t k_gf1_dram_mask = 0xFFFFF;  // 1 MB, addresses wrap at 20 bits
// Positions are byte address << 9 | 9-bit fraction; the 13 address bits of the high word make 29 bits.
inline constexpr uint32_t k_gf1_position_mask = 0x1FFFFFFF;

// Amplitude of each 12-bit volume in units of 2^-20 of full scale (the exponent/mantissa curve).
inline constexpr std::array<uint32_t, 4096> k_gf1_volume_amplitude = [] {
  std::array<uint32_t, 4096> table{};
  for (uint32_t v = 1; v < 4096; ++v) table[v] = ((256 + (v & 0xFF)) << (v >> 8)) >> 4;
  return table;
}();

// Attenuation in 12-bit volume steps of the left channel for pan positions 0 (left) .. 15 (right); the right
// channel takes the mirrored entry. 4095 silences a side completely.
inline constexpr std::array<uint16_t, 16> k_gf1_pan_attenuation = {0,   13,  26,  41,  57,  75,  94,  116,
                                                                   141, 169, 203, 244, 297, 372, 500, 4095};

// The arithmetic of the mix, one sample and one side at a time.
namespace gf1_mix {

// The amplitude of `volume` after a pan attenuation; a side attenuated below volume 0 is silent.
inline int64_t side_amplitude(uint16_t volume, uint16_t attenuation) {
  return volume > attenuation ? int64_t(k_gf1_volume_amplitude[volume - attenuation]) : 0;
}

// One sample: the voice's byte at `pos` and the next, interpolated (full scale 2^16).
inline int32_t interpolated(const uint8_t* dram, uint32_t pos) {
  const uint32_t address = (pos >> 9) & k_gf1_dram_mask;
  const int32_t fraction = int32_t(pos & 0x1FF);
  // Linear interpolation toward the next byte in memory, whatever the loop points say.
  const int32_t d0 = int8_t(dram[address]);
  const int32_t d1 = int8_t(dram[(address + 1) & k_gf1_dram_mask]);
  return d0 * 512 + (d1 - d0) * fraction;
}

// A sample scaled by a side's amplitude: amplitudes are in 2^-20 of full scale and the output's full scale
// is 2^15, so shift by 21, rounded.
inline int32_t scaled(int32_t sample, int64_t amplitude) {
  return int32_t((int64_t(sample) * amplitude + (1 << 20)) >> 21);
}

}  // namespace gf1_mix

// The widest vectors the voices' mixing may use: 256 (the default; AVX2 where the processor has it), 128
// (SSE2) or 0 (a sample at a time). For tests that run each path against the rule; the output is the same.
void limit_gf1_vectors(int bits);

struct Gf1Voice {
  uint8_t control = gf1_bits::k_stopped | gf1_bits::k_stop;  // register 0x00
  uint16_t frequency = 0;                                    // 0x01: advance per sample = frequency / 1024
  uint32_t loop_start = 0;                                   // 0x02/0x03, position form
  uint32_t end = 0;                                          // 0x04/0x05, position form
  uint32_t position = 0;                                     // 0x0A/0x0B
  uint8_t ramp_rate = 0;                                     // 0x06: rate class in bits 7-6, increment 5-0
  uint8_t ramp_start = 0;                                    // 0x07: lower limit, top 8 bits of the volume
  uint8_t ramp_end = 0;                                      // 0x08: upper limit
  uint16_t volume = 0;                                       // 0x09 >> 4: 12-bit volume
  uint8_t pan = 7;                                           // 0x0C
  uint8_t ramp_control = gf1_bits::k_stopped | gf1_bits::k_stop;  // 0x0D
  uint32_t ramp_counter = 0;                                      // output samples since the last ramp step

  bool playing() const { return (control & (gf1_bits::k_stopped | gf1_bits::k_stop)) == 0; }
  bool ramping() const { return (ramp_control & (gf1_bits::k_stopped | gf1_bits::k_stop)) == 0; }
  bool busy() const { return playing() || ramping(); }

  // Register writes whose effect is more than storing a value.
  void write_control(uint8_t value) { control = value; }
  void write_ramp_control(uint8_t value);

  // Plays `count` output samples, adding them into `mix` (interleaved left, right) when `audible`; the
  // position and the volume move on either way. The fast path plays the steps that cannot reach the end as
  // one stretch; its exact rule, one sample at a time with the end check after every step, is
  // tests/platform/gf1_voice_exact.h, and fast_path_test.cpp runs both.
  void render(std::span<const uint8_t> dram, std::span<int32_t> mix, uint32_t count, bool audible);

 private:
  // The exact rule (tests/platform/gf1_voice_exact.h) plays through reach_end, under render_with's ramp.
  friend struct Gf1VoiceExact;

  // Output samples between two ramp steps: 1, 8, 64 or 512 for rate classes 0..3.
  uint32_t ramp_period() const { return 1u << (3 * (ramp_rate >> 6)); }
  void step_ramp();
  bool reach_end(uint32_t& pos);
  // `count` samples into `mix` through `play(at, n)`, which plays n samples at the present volume into the
  // mix from `at` on; the ramp steps between its calls.
  template <typename Play>
  void render_with(int32_t* mix, uint32_t count, Play&& play);
  template <bool audible>
  uint32_t play(const uint8_t* dram, int32_t* mix, uint32_t count);
};

template <typename Play>
void Gf1Voice::render_with(int32_t* mix, uint32_t count, Play&& play) {
  uint32_t done = 0;
  while (done < count && busy()) {
    uint32_t span = count - done;
    const bool ramp = ramping();
    // A rate class lowered in the middle of a ramp steps at the next sample.
    if (ramp && ramp_counter >= ramp_period()) ramp_counter = ramp_period() - 1;
    // Between ramp steps the volume is constant, so the wave loop runs without looking at the ramp.
    if (ramp) span = std::min(span, ramp_period() - ramp_counter);
    if (playing()) play(mix + 2 * done, span);
    done += span;
    if (ramp) {
      ramp_counter += span;
      if (ramp_counter >= ramp_period()) {
        ramp_counter = 0;
        step_ramp();
      }
    }
  }
}

}  // namespace zorvante
