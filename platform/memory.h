#pragma once
// The 1 MiB real-mode address space. Segment:offset pairs wrap the offset within 64 KB; the linear address
// wraps at 1 MiB (the A20 line is off). The window at segment 0xA000 belongs to the VGA's planes.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvante {

class Vga;

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  constexpr uint32_t linear() const { return ((uint32_t(segment) << 4) + offset) & 0xFFFFF; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

class Memory {
 public:
  static constexpr uint32_t k_size = 1u << 20;
  static constexpr uint32_t k_vga_window = 0xA0000;
  static constexpr uint32_t k_vga_window_end = 0xB0000;

  explicit Memory(Vga& vga);

  uint8_t read8(uint16_t segment, uint16_t offset) const;
  void write8(uint16_t segment, uint16_t offset, uint8_t value);
  // Little-endian words; the second byte's offset wraps within the segment.
  uint16_t read16(uint16_t segment, uint16_t offset) const;
  void write16(uint16_t segment, uint16_t offset, uint16_t value);
  uint32_t read32(uint16_t segment, uint16_t offset) const;

  // Byte-by-byte copies with the same wrap rules as single accesses.
  void write_block(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes);
  void read_block(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const;
  void fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);

  uint8_t read_linear(uint32_t linear) const;
  void write_linear(uint32_t linear, uint8_t value);

 private:
  Vga& vga_;
  std::vector<uint8_t> ram_;
};

}  // namespace zorvante
