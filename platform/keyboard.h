#pragma once
// The keyboard controller's data port 0x60: it reads the last scan code the keyboard sent (make code, or the
// make code | 0x80 on release). The front end or a script feeds it.
#include <cstdint>

#include "platform/port_device.h"

namespace zorvante {

class Keyboard : public PortDevice {
 public:
  static constexpr uint16_t k_data_port = 0x60;
  static constexpr uint8_t k_esc_make = 0x01;
  static constexpr uint8_t k_esc_break = 0x81;

  uint8_t read8(uint16_t, int64_t) override { return scan_code_; }
  void write8(uint16_t, uint8_t, int64_t) override {}

  void send(uint8_t scan_code) { scan_code_ = scan_code; }
  uint8_t last() const { return scan_code_; }

 private:
  uint8_t scan_code_ = 0x9C;  // the release of Enter, the last key a user pressed to start a program
};

}  // namespace zorvante
