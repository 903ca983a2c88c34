/*
 * Carries out block copies, fills and scattered stores on the real-mode address space. region_of
 * first sorts a span into plain RAM, the VGA window or mixed; a RAM or window span then goes out
 * in one pass, and a mixed one falls back to the _exact loops. Both routes must leave the same
 * bytes behind, so a change to the wrap rules has to be made in both.
 */
#include "platform/memory.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zorvante {

Memory::Memory(Vga& vga) : vga_(vga), ram_(k_size) {}

Memory::Region Memory::region_of(uint16_t segment, uint16_t offset, uint32_t count) const {
  // A span may end exactly at the segment's end: offset 0xFFF0 with count 0x10 sums to 0x10000 and
  // passes. An empty span counts as mixed, where the loops do nothing.
  if (count == 0 || uint32_t(offset) + count > 0x10000) return Region::mixed;  // the offset wraps
  // Not masked to 20 bits, so that a span past 1 MiB shows in the test below: FFFF:0010 gives
  // 0x100000.
  const uint32_t first = (uint32_t(segment) << 4) + offset;
  const uint32_t end = first + count;
  if (end > k_size) return Region::mixed;  // the linear address wraps at 1 MiB
  if (first >= k_vga_window && end <= k_vga_window_end) return Region::vga;
  if (end <= k_vga_window || first >= k_vga_window_end) return Region::ram;
  // Straddles a window edge, as 16 bytes from 9FFF:0008 do (0x9FFF8 to 0xA0008).
  return Region::mixed;
}

void Memory::write_block(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  const uint32_t count = uint32_t(bytes.size());
  const uint32_t first = linear_of(segment, offset);
  switch (region_of(segment, offset, count)) {
    case Region::ram:
      std::memcpy(&ram_[first], bytes.data(), count);
      return;
    case Region::vga:
      vga_.cpu_write_block(uint16_t(first - k_vga_window), bytes.data(), count);
      return;
    case Region::mixed:
      write_block_exact(segment, offset, bytes);
      return;
  }
}

void Memory::read_block(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const {
  const uint32_t count = uint32_t(out.size());
  // Bytes in the VGA window are not block-copied but fetched singly through cpu_read.
  if (region_of(segment, offset, count) == Region::ram) {
    std::memcpy(out.data(), ram_.data() + linear_of(segment, offset), count);
    return;
  }
  read_block_exact(segment, offset, out);
}

void Memory::fill(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
  const uint32_t first = linear_of(segment, offset);
  switch (region_of(segment, offset, count)) {
    case Region::ram:
      std::memset(&ram_[first], value, count);
      return;
    case Region::vga:
      vga_.cpu_fill(uint16_t(first - k_vga_window), count, value);
      return;
    case Region::mixed:
      fill_exact(segment, offset, count, value);
      return;
  }
}

void Memory::write_stores(uint16_t segment, uint16_t base, uint32_t reach,
                          std::span<const ByteStore> stores) {
  assert(std::all_of(stores.begin(), stores.end(), [&](const ByteStore& s) { return s.offset < reach; }));
  const uint32_t first = linear_of(segment, base);
  switch (region_of(segment, base, reach)) {
    case Region::ram:
      // Stores run in list order, so the last one to a repeated offset wins.
      for (const ByteStore& s : stores) ram_[(first + s.offset) & (k_size - 1)] = s.value;
      return;
    case Region::vga:
      vga_.cpu_write_stores(uint16_t(first - k_vga_window), stores);
      return;
    case Region::mixed:
      write_stores_exact(segment, base, stores);
      return;
  }
}

void Memory::write_block_exact(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) write8(segment, offset++, b);
}

void Memory::write_stores_exact(uint16_t segment, uint16_t base, std::span<const ByteStore> stores) {
  // The cast wraps within the segment: base 0xFFFF plus 2 is 0x0001.
  for (const ByteStore& s : stores) write8(segment, uint16_t(base + s.offset), s.value);
}

void Memory::read_block_exact(uint16_t segment, uint16_t offset, std::span<uint8_t> out) const {
  for (uint8_t& b : out) b = read8(segment, offset++);
}

void Memory::fill_exact(uint16_t segment, uint16_t offset, uint32_t count, uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) write8(segment, offset++, value);
}

}  // namespace zorvante
