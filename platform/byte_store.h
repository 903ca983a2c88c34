#pragma once
// One byte of a scattered write (Memory::write_stores): where it goes from the base, and its value. Plain
// data with no machine behind it, so a decoder can build lists of them without the machine: the glyph font
// does.
#include <cstdint>

namespace zorvante {

struct ByteStore {
  uint16_t offset;
  uint8_t value;
  bool operator==(const ByteStore&) const = default;
};

}  // namespace zorvante
