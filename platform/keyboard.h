#pragma once
// The keyboard controller's data port 0x60: it reads the last scan code the keyboard sent (make code, or the
// make code | 0x80 on release). The front end or a script feeds it. The controller holds a code until the
// program reads it (its output buffer is full until then), so a feeder can keep the next code back until the
// program has seen this one: with the keyboard interrupt masked, that is the only way a press is not lost.
#include <cstdint>

#include "platform/port_device.h"

namespace zorvante {

class Keyboard : public PortDevice {
 public:
  static constexpr uint16_t k_data_port = 0x60;
  static constexpr uint8_t k_esc_make = 0x01;
  static constexpr uint8_t k_esc_break = 0x81;

  uint8_t read8(uint16_t, int64_t) override {
    unread_ = false;
    ++reads_;
    return scan_code_;
  }
  void write8(uint16_t, uint8_t, int64_t) override {}

  void send(uint8_t scan_code) {
    scan_code_ = scan_code;
    unread_ = true;
  }
  uint8_t last() const { return scan_code_; }
  // The last code sent has not been read yet (the output buffer is full).
  bool unread() const { return unread_; }
  // Reads of the data port so far: how often the program has looked.
  uint64_t reads() const { return reads_; }

  // The whole device is its state, for a snapshot put back in place (Machine::save_state).
  using State = Keyboard;
  State save_state() const { return *this; }
  void restore_state(const State& state) { *this = state; }

 private:
  uint8_t scan_code_ = 0x9C;  // the release of Enter, the last key a user pressed to start a program
  bool unread_ = false;       // ... and read long ago
  uint64_t reads_ = 0;
};

}  // namespace zorvante
