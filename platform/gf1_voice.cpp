#include "platform/gf1_voice.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__EMSCRIPTEN__)
#define ZORVANTE_GF1_AVX2 1
#include <immintrin.h>
#endif

namespace zorvante {

using gf1_mix::interpolated;
using gf1_mix::scaled;
using gf1_mix::side_amplitude;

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

namespace {

std::atomic<int> widest_vectors{256};

#if defined(__SSE2__)
// A sample's byte at `pos` in bits 7-0 and the next byte in memory in bits 15-8, for the vector loops (where
// the next byte does not wrap round to address 0).
inline int32_t sample_word(const uint8_t* dram, uint32_t pos) {
  uint16_t word;
  std::memcpy(&word, dram + (pos >> 9), sizeof word);
  return int32_t(word);
}
#endif

#ifdef ZORVANTE_GF1_AVX2
bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Eight samples at a time, under the same conditions as the SSE2 loop below; returns how many it mixed (a
// multiple of eight). The product needs 37 bits, so the amplitude is split, a = h * 2^11 + l with h < 2^9
// and l < 2^11 (a < 2^20), and with |s| <= 2^16 both parts fit 32-bit multiplies:
//   (s * a + 2^20) >> 21  ==  (s * h + ((s * l + 2^20) >> 11)) >> 10   (floors of floors, exactly).
__attribute__((target("avx2"))) uint32_t mix_eights_avx2(const uint8_t* dram, uint32_t pos, uint32_t step,
                                                         int32_t left, int32_t right, int32_t* frame,
                                                         uint32_t count) {
  const __m256i left_high = _mm256_set1_epi32(left >> 11);
  const __m256i left_low = _mm256_set1_epi32(left & 0x7FF);
  const __m256i right_high = _mm256_set1_epi32(right >> 11);
  const __m256i right_low = _mm256_set1_epi32(right & 0x7FF);
  const __m256i round = _mm256_set1_epi32(1 << 20);
  const __m256i fraction_mask = _mm256_set1_epi32(0x1FF);
  const __m256i eight_steps = _mm256_set1_epi32(int32_t(8 * step));
  __m256i positions = _mm256_setr_epi32(
      int32_t(pos), int32_t(pos + step), int32_t(pos + 2 * step), int32_t(pos + 3 * step),
      int32_t(pos + 4 * step), int32_t(pos + 5 * step), int32_t(pos + 6 * step), int32_t(pos + 7 * step));
  const auto word_at = [dram](uint32_t at) { return sample_word(dram, at); };
  const auto side = [&](__m256i samples, __m256i high, __m256i low) __attribute__((target("avx2"))) {
    const __m256i low_part = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(samples, low), round), 11);
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(samples, high), low_part), 10);
  };
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i words = _mm256_setr_epi32(
        word_at(pos), word_at(pos + step), word_at(pos + 2 * step), word_at(pos + 3 * step),
        word_at(pos + 4 * step), word_at(pos + 5 * step), word_at(pos + 6 * step), word_at(pos + 7 * step));
    pos += 8 * step;
    const __m256i d0 = _mm256_srai_epi32(_mm256_slli_epi32(words, 24), 24);
    const __m256i d1 = _mm256_srai_epi32(_mm256_slli_epi32(words, 16), 24);
    const __m256i fractions = _mm256_and_si256(positions, fraction_mask);
    const __m256i s =
        _mm256_add_epi32(_mm256_slli_epi32(d0, 9), _mm256_madd_epi16(_mm256_sub_epi32(d1, d0), fractions));
    positions = _mm256_add_epi32(positions, eight_steps);
    const __m256i l = side(s, left_high, left_low);
    const __m256i r = side(s, right_high, right_low);
    // [L0 R0 L1 R1 | L4 R4 L5 R5] and [L2 R2 L3 R3 | L6 R6 L7 R7], to frames 0-3 and 4-7.
    const __m256i low_pairs = _mm256_unpacklo_epi32(l, r);
    const __m256i high_pairs = _mm256_unpackhi_epi32(l, r);
    auto* at = reinterpret_cast<__m256i*>(frame + 2 * i);
    _mm256_storeu_si256(
        at, _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_permute2x128_si256(low_pairs, high_pairs, 0x20)));
    _mm256_storeu_si256(at + 1, _mm256_add_epi32(_mm256_loadu_si256(at + 1),
                                                 _mm256_permute2x128_si256(low_pairs, high_pairs, 0x31)));
  }
  return i;
}
#endif

// Adds `count` samples from `pos` on, one step apart and none reaching the end, into the mix.
void mix_stretch(const uint8_t* dram, uint32_t pos, uint32_t step, int64_t left, int64_t right,
                 int32_t* frame, uint32_t count) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // Four samples at a time, where no sample's next byte wraps round to address 0: a sample's two bytes are
  // then one 16-bit load, and both lie below the top of memory, so no address needs its mask.
  const int widest = widest_vectors.load(std::memory_order_relaxed);
  if (count >= 4 && widest >= 128 && (uint64_t(pos) + uint64_t(count - 1) * step) >> 9 < k_gf1_dram_mask) {
#ifdef ZORVANTE_GF1_AVX2
    if (count >= 8 && widest >= 256 && has_avx2()) {
      i = mix_eights_avx2(dram, pos, step, int32_t(left), int32_t(right), frame, count);
      pos += i * step;
    }
#endif
    // The products need 37 bits and SSE2 multiplies only unsigned 32-bit numbers into 64 bits, so the
    // sample is taken as u = s + 2^16 (0 .. 2^17) and the rounding constant is moved by a whole number K
    // of output steps to stay positive:
    //   (s * a + 2^20) >> 21  ==  ((u * a + c) >> 21) - K,
    //   c = 2^20 - 2^16 * a + K * 2^21,  K = ceil(a / 32).
    // Every value is exact, so each result is the rule's.
    const int64_t k_left = (left + 31) / 32;
    const int64_t k_right = (right + 31) / 32;
    const __m128i amplitude_left = _mm_set1_epi64x(left);
    const __m128i amplitude_right = _mm_set1_epi64x(right);
    const __m128i round_left = _mm_set1_epi64x((1 << 20) - (left << 16) + (k_left << 21));
    const __m128i round_right = _mm_set1_epi64x((1 << 20) - (right << 16) + (k_right << 21));
    const __m128i steps_back =
        _mm_set_epi32(int32_t(k_right), int32_t(k_left), int32_t(k_right), int32_t(k_left));
    const __m128i offset = _mm_set1_epi32(1 << 16);
    const __m128i fraction_mask = _mm_set1_epi32(0x1FF);
    const __m128i four_steps = _mm_set1_epi32(int32_t(4 * step));
    __m128i positions =
        _mm_set_epi32(int32_t(pos + 3 * step), int32_t(pos + 2 * step), int32_t(pos + step), int32_t(pos));
    const auto word_at = [dram](uint32_t at) { return sample_word(dram, at); };
    const auto side = [](__m128i samples, __m128i amplitude, __m128i round) {
      return _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(samples, amplitude), round), 21);
    };
    for (; i + 4 <= count; i += 4) {
      // Each lane: the byte at the address in bits 7-0 and the next in bits 15-8.
      const __m128i words =
          _mm_set_epi32(word_at(pos + 3 * step), word_at(pos + 2 * step), word_at(pos + step), word_at(pos));
      pos += 4 * step;
      const __m128i d0 = _mm_srai_epi32(_mm_slli_epi32(words, 24), 24);
      const __m128i d1 = _mm_srai_epi32(_mm_slli_epi32(words, 16), 24);
      // (d1 - d0) * fraction: both fit 16 bits, and the fraction's upper half is 0, so one multiply-add of
      // 16-bit halves gives the 32-bit product.
      const __m128i fractions = _mm_and_si128(positions, fraction_mask);
      const __m128i s =
          _mm_add_epi32(_mm_slli_epi32(d0, 9), _mm_madd_epi16(_mm_sub_epi32(d1, d0), fractions));
      positions = _mm_add_epi32(positions, four_steps);
      const __m128i u = _mm_add_epi32(s, offset);   // lanes 0..3: samples 0..3
      const __m128i u_odd = _mm_srli_epi64(u, 32);  // samples 1 and 3 in lanes 0 and 2
      // Each 64-bit lane holds one result under 2^32: left in the low half, right moved to the high half.
      const __m128i even = _mm_or_si128(side(u, amplitude_left, round_left),
                                        _mm_slli_epi64(side(u, amplitude_right, round_right), 32));
      const __m128i odd = _mm_or_si128(side(u_odd, amplitude_left, round_left),
                                       _mm_slli_epi64(side(u_odd, amplitude_right, round_right), 32));
      // even: frames 0 and 2, odd: frames 1 and 3.
      const __m128i frames01 = _mm_sub_epi32(_mm_unpacklo_epi64(even, odd), steps_back);
      const __m128i frames23 = _mm_sub_epi32(_mm_unpackhi_epi64(even, odd), steps_back);
      __m128i* at = reinterpret_cast<__m128i*>(frame + 2 * i);
      _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), frames01));
      _mm_storeu_si128(at + 1, _mm_add_epi32(_mm_loadu_si128(at + 1), frames23));
    }
  }
#endif
  for (; i < count; ++i, pos += step) {
    const int32_t s = interpolated(dram, pos);
    frame[2 * i] += scaled(s, left);
    frame[2 * i + 1] += scaled(s, right);
  }
}

}  // namespace

void limit_gf1_vectors(int bits) {
  widest_vectors.store(bits, std::memory_order_relaxed);
}

// Where a step reaches the end address: loops to the loop start plus the overshoot, or stops the voice
// (held at the end). Returns false when it stopped.
bool Gf1Voice::reach_end(uint32_t& pos) {
  if (control & gf1_bits::k_loop) {
    const uint32_t length = end > loop_start ? end - loop_start : 0;
    const uint32_t overshoot = pos - end;
    pos = loop_start + (length == 0 ? 0 : (overshoot < length ? overshoot : overshoot % length));
    return true;
  }
  position = end;
  control |= gf1_bits::k_stopped;
  return false;
}

// Plays up to `count` samples at the present volume; returns the samples played, fewer than `count` when the
// voice reached its end without a loop and stopped (that last sample included). The steps that cannot reach
// the end play as one stretch (four samples at a time where the processor has SSE2), and only the step that
// reaches it goes through the end rule.
template <bool audible>
uint32_t Gf1Voice::play(const uint8_t* dram, int32_t* mix, uint32_t count) {
  const int64_t left = side_amplitude(volume, k_gf1_pan_attenuation[pan & 0x0F]);
  const int64_t right = side_amplitude(volume, k_gf1_pan_attenuation[15 - (pan & 0x0F)]);
  // The chip adds the frequency control's bits 15-1 to a position with 9 fraction bits.
  const uint32_t step = frequency >> 1;
  uint32_t pos = position;
  uint32_t i = 0;
  while (i < count) {
    // Steps k = 1, 2, ... stay short of the end while pos + k * step < end.
    uint32_t clear = count - i;
    if (pos >= end) {
      clear = 0;
    } else if (step != 0) {
      clear = std::min(clear, (end - pos - 1) / step);
    }
    if constexpr (audible) mix_stretch(dram, pos, step, left, right, mix + 2 * i, clear);
    pos += clear * step;
    i += clear;
    if (i == count) break;
    // The step that reaches the end.
    if constexpr (audible) {
      const int32_t s = interpolated(dram, pos);
      mix[2 * i] += scaled(s, left);
      mix[2 * i + 1] += scaled(s, right);
    }
    pos += step;
    ++i;
    if (!reach_end(pos)) return i;
  }
  position = pos & k_gf1_position_mask;
  return count;
}

void Gf1Voice::render(std::span<const uint8_t> dram, std::span<int32_t> mix, uint32_t count, bool audible) {
  assert(dram.size() == k_gf1_dram_mask + 1 && mix.size() >= 2 * size_t(count));
  render_with(mix.data(), count, [&](int32_t* at, uint32_t span) {
    audible ? play<true>(dram.data(), at, span) : play<false>(dram.data(), at, span);
  });
}

}  // namespace zorvante
