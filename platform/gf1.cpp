#include "platform/gf1.h"

namespace zorvante {

// A first model: DRAM peek and poke only, enough for a port probe. Voices come next.
Gf1::Gf1(uint16_t base_port) : base_(base_port), dram_(1u << 20, 0) {}
Gf1::~Gf1() = default;

uint8_t Gf1::read8(uint16_t port, int64_t) {
  const int rel = port - base_;
  if (rel == 0x107) return dram_[dram_address_ & 0xFFFFF];
  return 0xFF;
}

void Gf1::write8(uint16_t port, uint8_t value, int64_t) {
  const int rel = port - base_;
  if (rel == 0x103) register_select_ = value;
  if (rel == 0x105 && register_select_ == 0x44) dram_address_ = (dram_address_ & 0xFFFF) | (uint32_t(value) << 16);
  if (rel == 0x107) dram_[dram_address_ & 0xFFFFF] = value;
}

uint16_t Gf1::read16(uint16_t port, int64_t now_ns) { return PortDevice::read16(port, now_ns); }

void Gf1::write16(uint16_t port, uint16_t value, int64_t now_ns) {
  const int rel = port - base_;
  if (rel == 0x104 && register_select_ == 0x43) {
    dram_address_ = (dram_address_ & 0xF0000) | value;
    return;
  }
  PortDevice::write16(port, value, now_ns);
}

void Gf1::run_until(int64_t) {}
int Gf1::output_rate_hz() const { return 30'870; }

}  // namespace zorvante
