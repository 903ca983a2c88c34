#pragma once
// The master 8259 interrupt controller: mask register at 0x21, commands at 0x20. Only what a real-mode DOS
// program uses: request, mask, in-service with fixed priority (IRQ0 highest), and the non-specific EOI.
#include <cstdint>
#include <optional>

#include "platform/port_device.h"

namespace zorvante {

class Pic : public PortDevice {
 public:
  static constexpr uint16_t k_command_port = 0x20;
  static constexpr uint16_t k_mask_port = 0x21;
  static constexpr uint8_t k_eoi = 0x20;

  uint8_t read8(uint16_t port, int64_t now_ns) override;
  void write8(uint16_t port, uint8_t value, int64_t now_ns) override;

  // An edge on line irq: latched until the CPU takes it. A second edge before that is lost, as on the chip.
  void raise(int irq) { request_ |= uint8_t(1u << irq); }
  // The line the CPU would be interrupted by now, if any: requested, unmasked, above everything in service.
  std::optional<int> pending() const;
  // The CPU takes the interrupt: the request moves to in-service.
  void acknowledge(int irq);

  uint8_t mask() const { return mask_; }
  uint8_t in_service() const { return in_service_; }
  uint8_t requests() const { return request_; }
  int eoi_count() const { return eoi_count_; }

  // The whole device is its state, for a snapshot put back in place (Machine::save_state).
  using State = Pic;
  State save_state() const { return *this; }
  void restore_state(const State& state) { *this = state; }

 private:
  uint8_t mask_ = 0xB8;  // timer, keyboard, cascade and floppy open, as a DOS machine boots
  uint8_t request_ = 0;
  uint8_t in_service_ = 0;
  int eoi_count_ = 0;
};

}  // namespace zorvante
