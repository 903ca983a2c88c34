#include "platform/gf1_voice.h"

#include <algorithm>
#include <cassert>

namespace zorvante {

namespace {

// The amplitude of `volume` after a pan attenuation; a side attenuated below volume 0 is silent.
int64_t side_amplitude(uint16_t volume, uint16_t attenuation) {
  return volume > attenuation ? int64_t(k_gf1_volume_amplitude[volume - attenuation]) : 0;
}

}  // namespace

void Gf1Voice::write_ramp_control(uint8_t value) {
  // A ramp (re)started by clearing the stop bits counts its first step from this moment.
  if ((value & (gf1_bits::k_stopped | gf1_bits::k_stop)) == 0 && !ramping()) ramp_counter = 0;
  ramp_control = value;
}

void Gf1Voice::step_ramp() {
  const int increment = ramp_rate & 0x3F;
  const int low = int(ramp_start) << 4;
  const int high = int(ramp_end) << 4;
  int v = volume;
  if (ramp_control & gf1_bits::k_decreasing) {
    v -= increment;
    if (v <= low) {
      if (ramp_control & gf1_bits::k_bidirectional) {
        v = low;
        ramp_control = uint8_t(ramp_control & ~gf1_bits::k_decreasing);
      } else if (ramp_control & gf1_bits::k_loop) {
        v = high;
      } else {
        v = low;
        ramp_control |= gf1_bits::k_stopped;
      }
    }
  } else {
    v += increment;
    if (v >= high) {
      if (ramp_control & gf1_bits::k_bidirectional) {
        v = high;
        ramp_control |= gf1_bits::k_decreasing;
      } else if (ramp_control & gf1_bits::k_loop) {
        v = low;
      } else {
        v = high;
        ramp_control |= gf1_bits::k_stopped;
      }
    }
  }
  volume = uint16_t(std::clamp(v, 0, 4095));
}

// Plays up to `count` samples at the present volume. Returns the samples played; fewer than `count` when the
// voice reached its end without a loop and stopped (that last sample included).
template <bool audible>
uint32_t Gf1Voice::play(const uint8_t* dram, int32_t* mix, uint32_t count) {
  const uint16_t left_attenuation = k_gf1_pan_attenuation[pan & 0x0F];
  const uint16_t right_attenuation = k_gf1_pan_attenuation[15 - (pan & 0x0F)];
  const int64_t left = side_amplitude(volume, left_attenuation);
  const int64_t right = side_amplitude(volume, right_attenuation);
  // The chip adds the frequency control's bits 15-1 to a position with 9 fraction bits.
  const uint32_t step = frequency >> 1;
  const uint32_t stop_at = end;
  uint32_t pos = position;
  for (uint32_t i = 0; i < count; ++i) {
    if constexpr (audible) {
      const uint32_t address = (pos >> 9) & k_gf1_dram_mask;
      const int32_t fraction = int32_t(pos & 0x1FF);
      // Linear interpolation toward the next byte in memory, whatever the loop points say.
      const int32_t d0 = int8_t(dram[address]);
      const int32_t d1 = int8_t(dram[(address + 1) & k_gf1_dram_mask]);
      const int64_t s = d0 * 512 + (d1 - d0) * fraction;  // full scale is 2^16
      // Amplitudes are in 2^-20 of full scale and the output's full scale is 2^15: shift by 21, rounded.
      mix[2 * i] += int32_t((s * left + (1 << 20)) >> 21);
      mix[2 * i + 1] += int32_t((s * right + (1 << 20)) >> 21);
    }
    pos += step;
    if (pos >= stop_at) {
      if (control & gf1_bits::k_loop) {
        const uint32_t length = stop_at > loop_start ? stop_at - loop_start : 0;
        const uint32_t overshoot = pos - stop_at;
        pos = loop_start + (length == 0 ? 0 : (overshoot < length ? overshoot : overshoot % length));
      } else {
        position = stop_at;
        control |= gf1_bits::k_stopped;
        return i + 1;
      }
    }
  }
  position = pos & k_gf1_position_mask;
  return count;
}

void Gf1Voice::render(std::span<const uint8_t> dram, std::span<int32_t> mix, uint32_t count, bool audible) {
  assert(dram.size() == k_gf1_dram_mask + 1 && mix.size() >= 2 * size_t(count));
  uint32_t done = 0;
  while (done < count && busy()) {
    uint32_t span = count - done;
    const bool ramp = ramping();
    // A rate class lowered in the middle of a ramp steps at the next sample.
    if (ramp && ramp_counter >= ramp_period()) ramp_counter = ramp_period() - 1;
    // Between ramp steps the volume is constant, so the wave loop runs without looking at the ramp.
    if (ramp) span = std::min(span, ramp_period() - ramp_counter);
    if (playing()) {
      if (audible) {
        play<true>(dram.data(), mix.data() + 2 * done, span);
      } else {
        play<false>(dram.data(), mix.data() + 2 * done, span);
      }
    }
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
