#pragma once
// A device on the ISA port bus. The machine owns the port map and calls these handlers with the time of the
// access, so a device can first bring its output up to that moment.
#include <cstdint>
#include <optional>

namespace zorvante {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read8(uint16_t port, int64_t now_ns) = 0;
  virtual void write8(uint16_t port, uint8_t value, int64_t now_ns) = 0;
  // A word transfer on the 8-bit bus: low byte at the port, high byte at the next one.
  virtual uint16_t read16(uint16_t port, int64_t now_ns) {
    const uint8_t lo = read8(port, now_ns);
    const uint8_t hi = read8(uint16_t(port + 1), now_ns);
    return uint16_t(lo | (hi << 8));
  }
  virtual void write16(uint16_t port, uint16_t value, int64_t now_ns) {
    write8(port, uint8_t(value & 0xFF), now_ns);
    write8(uint16_t(port + 1), uint8_t(value >> 8), now_ns);
  }
  // The earliest time after a read at read_ns at which (read8(port) & mask) may read differently from that
  // read, if the device can tell; it lets a polling loop skip reads that could only return the same value.
  virtual std::optional<int64_t> next_change(uint16_t /*port*/, uint8_t /*mask*/, int64_t /*read_ns*/) {
    return std::nullopt;
  }
};

}  // namespace zorvante
