#pragma once
// The module loader: reads one MOD module from a DOS file handle, strictly in file order and exactly to its
// last sample byte, into the player's header fields, one block of pattern memory and the card's DRAM.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zorvante {

inline constexpr uint16_t k_load_error_memory = 3;
inline constexpr int k_layout_15_header_bytes = 600;

struct Signature {
  std::array<char, 4> text;
  uint16_t channel_count;
  uint16_t master_scale;
};
// Compared in this order; the first match decides. No match means the older 15-sample layout.
inline constexpr std::array<Signature, 5> signature_table{{
    {{'M', '.', 'K', '.'}, 4, 64},
    {{'F', 'L', 'T', '4'}, 4, 64},
    {{'6', 'C', 'H', 'N'}, 6, 48},
    {{'8', 'C', 'H', 'N'}, 8, 32},
    {{'O', 'C', 'T', 'A'}, 8, 32},
}};

std::optional<Signature> match_signature(std::span<const uint8_t, 4> bytes);

}  // namespace zorvante
