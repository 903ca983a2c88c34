#include "platform/memory.h"

#include "platform/vga.h"

namespace zorvante {

namespace {
constexpr uint32_t linear_of(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & (Memory::k_size - 1);
}
}  // namespace

Memory::Memory(Vga& vga) : vga_(vga), ram_(k_size, 0) {}

uint8_t Memory::read_linear(uint32_t linear) const {
  linear &= k_size - 1;
  if (linear >= k_vga_window && linear < k_vga_window_end)
    return vga_.cpu_read(uint16_t(linear - k_vga_window));
  return ram_[linear];
}

void Memory::write_linear(uint32_t linear, uint8_t value) {
  linear &= k_size - 1;
  if (linear >= k_vga_window && linear < k_vga_window_end) {
    vga_.cpu_write(uint16_t(linear - k_vga_window), value);
    return;
  }
  ram_[linear] = value;
}

uint8_t Memory::read8(uint16_t segment, uint16_t offset) const {
  return read_linear(linear_of(segment, offset));
}

void Memory::write8(uint16_t segment, uint16_t offset, uint8_t value) {
  write_linear(linear_of(segment, offset), value);
}

uint16_t Memory::read16(uint16_t segment, uint16_t offset) const {
  return uint16_t(read8(segment, offset) | (read8(segment, uint16_t(offset + 1)) << 8));
}

void Memory::write16(uint16_t segment, uint16_t offset, uint16_t value) {
  write8(segment, offset, uint8_t(value & 0xFF));
  write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}

uint32_t Memory::read32(uint16_t segment, uint16_t offset) const {
  return uint32_t(read16(segment, offset)) | (uint32_t(read16(segment, uint16_t(offset + 2))) << 16);
}

void Memory::write_block(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) write8(segment, offset++, b);
}

void Memory::read_block(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const {
  for (uint8_t& b : out) b = read8(segment, offset++);
}

void Memory::fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) write8(segment, offset++, value);
}

}  // namespace zorvante
