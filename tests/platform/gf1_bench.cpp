// Render speed of the GF1 model: two minutes of the show's set-up (20 active voices, 4 of them sounding
// looped samples with ramps on every tick) at 30,870 Hz. Run by hand: ./gf1_bench [seconds]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/gf1.h"

namespace {

using zorvante::Gf1;
constexpr uint16_t k_base = 0x220;

struct Driver {
  Gf1 chip{k_base};
  void reg8(uint8_t reg, uint8_t value, int64_t t) {
    chip.write8(k_base + 0x103, reg, t);
    chip.write8(k_base + 0x105, value, t);
  }
  void reg16(uint8_t reg, uint16_t value, int64_t t) {
    chip.write8(k_base + 0x103, reg, t);
    chip.write16(k_base + 0x104, value, t);
  }
  void address(uint8_t high_reg, uint32_t a, int64_t t) {
    reg16(high_reg, uint16_t(a >> 7), t);
    reg16(uint8_t(high_reg + 1), uint16_t((a & 0x7F) << 9), t);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
  Driver d;
  // Four 8 KB samples of a pseudo-random wave.
  uint32_t noise = 12345;
  d.reg16(0x43, 0, 0);
  for (uint32_t a = 0; a < 4 * 8192 + 4; ++a) {
    noise = noise * 1103515245u + 12345u;
    d.reg16(0x43, uint16_t(a & 0xFFFF), 0);
    d.reg8(0x44, uint8_t(a >> 16), 0);
    d.chip.write8(k_base + 0x107, uint8_t(noise >> 24), 0);
  }
  d.reg8(0x4C, 7, 0);
  d.reg8(0x0E, 0xD3, 0);
  d.chip.write8(k_base, 1, 0);
  int64_t checksum = 0;
  d.chip.set_sink([&](std::span<const int16_t> stereo, int) {
    for (const int16_t s : stereo) checksum += s;
  });
  const auto wall_start = std::chrono::steady_clock::now();
  // A tick every 20 ms: each voice is ramped to a new volume and gets a new frequency; every 6th tick the
  // notes restart, as a replay engine drives the chip.
  const int64_t tick_ns = 20'000'000;
  for (int64_t tick = 0; tick * tick_ns < int64_t(seconds) * 1'000'000'000; ++tick) {
    const int64_t t = tick * tick_ns;
    for (int v = 0; v < 4; ++v) {
      d.chip.write8(k_base + 0x102, uint8_t(v), t);
      if (tick % 6 == 0) {
        const uint32_t start = uint32_t(v) * 8192;
        d.reg8(0x00, 3, t);
        d.address(0x0A, start, t);
        d.address(0x02, start + 1024, t);
        d.address(0x04, start + 8192, t);
        d.reg8(0x00, 8, t);
      }
      d.reg8(0x0D, 3, t);
      d.reg8(0x06, 0x3F, t);
      d.reg16(0x07, 0x4E00, t);
      d.reg16(0x08, uint16_t(0xC000 + 0x400 * ((tick + v) % 8)), t);
      d.reg8(0x0D, (tick & 1) ? 0x40 : 0x00, t);
      d.reg16(0x01, uint16_t(300 + 100 * v + (tick % 12) * 10), t);
      d.reg8(0x0C, uint8_t(v % 2 ? 9 : 6), t);
    }
  }
  d.chip.run_until(int64_t(seconds) * 1'000'000'000);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double samples = double(d.chip.samples_rendered());
  std::printf(
      "rendered %.0f samples (%d s at %d Hz) in %.3f s: %.1f x real time, %.1f ns per sample "
      "(checksum %lld)\n",
      samples, seconds, d.chip.output_rate_hz(), wall, seconds / wall, wall * 1e9 / samples,
      static_cast<long long>(checksum));
  return 0;
}
