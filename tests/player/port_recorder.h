#pragma once
// A port bus that records every write and answers reads with a fixed value, for watching the driver's
// register sequences without a chip.
#include <cstdint>
#include <vector>

namespace zorvante::test {

struct PortWrite {
  uint16_t port;
  uint16_t value;
  bool word;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

struct PortRecorder {
  std::vector<PortWrite> writes;
  int reads = 0;
  uint8_t in8(uint16_t) {
    ++reads;
    return 0;
  }
  uint16_t in16(uint16_t) {
    ++reads;
    return 0;
  }
  void out8(uint16_t port, uint8_t value) { writes.push_back({port, value, false}); }
  void out16(uint16_t port, uint16_t value) { writes.push_back({port, value, true}); }

  // The registers written, as (register, value) pairs, with the voice selected at the time.
  struct RegisterWrite {
    int voice;
    uint8_t reg;
    uint16_t value;
    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
  };
  std::vector<RegisterWrite> register_writes(uint16_t base) const {
    std::vector<RegisterWrite> out;
    int voice = -1, reg = -1;
    for (const PortWrite& w : writes) {
      if (w.port == base + 0x102)
        voice = w.value;
      else if (w.port == base + 0x103)
        reg = w.value;
      else if (w.port == base + 0x104 || w.port == base + 0x105)
        out.push_back({voice, uint8_t(reg), w.value});
    }
    return out;
  }
};

}  // namespace zorvante::test
