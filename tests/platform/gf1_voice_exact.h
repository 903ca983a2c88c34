#pragma once
// The exact rule Gf1Voice::render implements, for the test that runs both on the same voices
// (fast_path_test.cpp): one sample at a time with the end check after every step, the ramp stepping between
// the stretches at one volume as render steps it.
#include <cassert>
#include <cstdint>
#include <span>

#include "platform/gf1_voice.h"

namespace zorvante {

struct Gf1VoiceExact {
  // Plays up to `count` samples at the present volume: returns the samples played, fewer than `count` when
  // the voice reached its end without a loop and stopped (that last sample included).
  static uint32_t play(Gf1Voice& v, const uint8_t* dram, int32_t* mix, uint32_t count, bool audible) {
    const int64_t left = gf1_mix::side_amplitude(v.volume, k_gf1_pan_attenuation[v.pan & 0x0F]);
    const int64_t right = gf1_mix::side_amplitude(v.volume, k_gf1_pan_attenuation[15 - (v.pan & 0x0F)]);
    const uint32_t step = v.frequency >> 1;
    uint32_t pos = v.position;
    for (uint32_t i = 0; i < count; ++i) {
      if (audible) {
        const int32_t s = gf1_mix::interpolated(dram, pos);
        mix[2 * i] += gf1_mix::scaled(s, left);
        mix[2 * i + 1] += gf1_mix::scaled(s, right);
      }
      pos += step;
      if (pos >= v.end && !v.reach_end(pos)) return i + 1;
    }
    v.position = pos & k_gf1_position_mask;
    return count;
  }

  static void render(Gf1Voice& v, std::span<const uint8_t> dram, std::span<int32_t> mix, uint32_t count,
                     bool audible) {
    assert(dram.size() == k_gf1_dram_mask + 1 && mix.size() >= 2 * size_t(count));
    v.render_with(mix.data(), count,
                  [&](int32_t* at, uint32_t span) { play(v, dram.data(), at, span, audible); });
  }
};

}  // namespace zorvante
