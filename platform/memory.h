#pragma once
// The 1 MiB real-mode address space. Segment:offset pairs wrap the offset within 64 KB; the linear address
// wraps at 1 MiB (the A20 line is off). The window at segment 0xA000 belongs to the VGA's planes.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_store.h"
#include "platform/shared_blocks.h"
#include "platform/vga.h"
#include "platform/zeroed_array.h"

namespace zorvante {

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

  uint8_t read8(uint16_t segment, uint16_t offset) const { return read_linear(linear_of(segment, offset)); }
  void write8(uint16_t segment, uint16_t offset, uint8_t value) {
    write_linear(linear_of(segment, offset), value);
  }
  // Little-endian words; the second byte's offset wraps within the segment.
  uint16_t read16(uint16_t segment, uint16_t offset) const {
    return uint16_t(read8(segment, offset) | (read8(segment, uint16_t(offset + 1)) << 8));
  }
  void write16(uint16_t segment, uint16_t offset, uint16_t value) {
    write8(segment, offset, uint8_t(value & 0xFF));
    write8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
  }
  uint32_t read32(uint16_t segment, uint16_t offset) const {
    return uint32_t(read16(segment, offset)) | (uint32_t(read16(segment, uint16_t(offset + 2))) << 16);
  }

  // Copies and fills with the same wrap rules as single accesses. The fast path is a span inside one window:
  // no wrap of the offset or of the linear address, and all of it in RAM or all of it in the VGA's window.
  void write_block(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes);
  void read_block(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const;
  void fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);
  // Fast path for reads of a span in plain RAM (no wrap of the offset or the linear address, no byte in the
  // VGA's window): its bytes in place, which are what read8 gives until something writes them; an empty span
  // for any other range.
  std::span<const uint8_t> ram_view(uint16_t segment, uint16_t offset, uint32_t count) const {
    if (region_of(segment, offset, count) != Region::ram) return {};
    return ram_.span().subspan(linear_of(segment, offset), count);
  }
  // Each store in order, as write8(segment, uint16_t(base + offset), value) would: a glyph's ink, say. Every
  // offset must be below `reach` (at most 65,536). The fast path is `reach` bytes from base inside one
  // window, as for write_block, and for the VGA the map mask unchanged.
  void write_stores(uint16_t segment, uint16_t base, uint32_t reach, std::span<const ByteStore> stores);
  // The exact rules the four implement, byte by byte, and their way for a span that is not inside one
  // window; fast_path_test.cpp runs each fast path against its rule.
  void write_block_exact(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes);
  void write_stores_exact(uint16_t segment, uint16_t base, std::span<const ByteStore> stores);
  void read_block_exact(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const;
  void fill_exact(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value);

  uint8_t read_linear(uint32_t linear) const {
    linear &= k_size - 1;
    if (in_vga_window(linear)) return vga_.cpu_read(uint16_t(linear - k_vga_window));
    return ram_[linear];
  }
  // The RAM (the window at 0xA0000 is the VGA's), for a snapshot put back in place (Machine::save_state).
  SharedBlocks save_ram(const SharedBlocks* like) const { return SharedBlocks(ram_.span(), like); }
  void restore_ram(const SharedBlocks& ram) { ram.copy_to(ram_.span()); }

  void write_linear(uint32_t linear, uint8_t value) {
    linear &= k_size - 1;
    if (in_vga_window(linear)) {
      vga_.cpu_write(uint16_t(linear - k_vga_window), value);
      return;
    }
    ram_[linear] = value;
  }

 private:
  static constexpr uint32_t linear_of(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & (k_size - 1);
  }
  static constexpr bool in_vga_window(uint32_t linear) {
    return linear - k_vga_window < k_vga_window_end - k_vga_window;
  }
  // Where a span of `count` bytes from segment:offset lies: one run of plain RAM, one run inside the VGA's
  // window, or mixed (it wraps, straddles a boundary or is empty) for the byte-by-byte rule.
  enum class Region : uint8_t { ram, vga, mixed };
  Region region_of(uint16_t segment, uint16_t offset, uint32_t count) const;

  Vga& vga_;
  ZeroedBytes ram_;
};

}  // namespace zorvante
