#pragma once
// Channel 0 of the 8253/8254 interval timer, which drives IRQ0. Control word at 0x43, counter at 0x40 (low
// byte, then high byte). A divisor of 0 counts 65,536 input clocks. The output period is divisor / 1,193,182
// s; interrupt k after the divisor was loaded comes at load time + k * period, computed from the count so
// that no rounding accumulates.
#include <cstdint>

#include "platform/port_device.h"

namespace zorvante {

class Pit : public PortDevice {
 public:
  static constexpr uint16_t k_channel0_port = 0x40;
  static constexpr uint16_t k_control_port = 0x43;
  static constexpr int64_t k_input_hz = 1'193'182;

  Pit() { load(65'536, 0); }

  uint8_t read8(uint16_t port, int64_t now_ns) override;
  void write8(uint16_t port, uint8_t value, int64_t now_ns) override;

  // The time of the next output edge (the next IRQ0).
  int64_t next_event_ns() const { return next_ns_; }
  // Called by the machine when the edge at next_event_ns() has happened.
  void fire();

  uint32_t divisor() const { return divisor_; }  // 1..65536
  int64_t interrupts() const { return fired_; }

  // The whole device is its state, for a snapshot put back in place (Machine::save_state).
  using State = Pit;
  State save_state() const { return *this; }
  void restore_state(const State& state) { *this = state; }

 private:
  void load(uint32_t divisor, int64_t now_ns);
  int64_t edge_time(int64_t k) const;

  uint32_t divisor_ = 65'536;
  int64_t loaded_at_ns_ = 0;
  int64_t edges_since_load_ = 0;
  int64_t next_ns_ = 0;
  int64_t fired_ = 0;
  bool write_high_next_ = false;
  uint8_t pending_low_ = 0;
  uint8_t control_ = 0x36;
};

}  // namespace zorvante
