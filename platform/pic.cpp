#include "platform/pic.h"

namespace zorvante {

uint8_t Pic::read8(uint16_t port, int64_t) {
  // Port 0x20 reads the request register (the chip's default read after initialisation).
  return port == k_mask_port ? mask_ : request_;
}

void Pic::write8(uint16_t port, uint8_t value, int64_t) {
  if (port == k_mask_port) {
    mask_ = value;
    return;
  }
  if (value == k_eoi) {
    // Non-specific end of interrupt: the highest-priority line in service is done.
    ++eoi_count_;
    for (int irq = 0; irq < 8; ++irq) {
      if (in_service_ & (1u << irq)) {
        in_service_ = uint8_t(in_service_ & ~(1u << irq));
        return;
      }
    }
  }
}

std::optional<int> Pic::pending() const {
  const uint8_t ready = uint8_t(request_ & ~mask_);
  for (int irq = 0; irq < 8; ++irq) {
    if (in_service_ & (1u << irq)) return std::nullopt;  // nothing below a line in service gets through
    if (ready & (1u << irq)) return irq;
  }
  return std::nullopt;
}

void Pic::acknowledge(int irq) {
  request_ = uint8_t(request_ & ~(1u << irq));
  in_service_ = uint8_t(in_service_ | (1u << irq));
}

}  // namespace zorvante
