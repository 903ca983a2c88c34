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

// A tag of another kind of module at the signature's place, which the loader, not knowing it, would read as
// the 15-sample layout: nCHN, nnCH and nnCN (n channels), TDZn, FLT8, CD81, OKTA (8) and M!K!, M&K! (4). A
// sound 15-sample module never has these bytes there: its patterns begin at byte 600, so byte 1080 is the
// first of a note, whose high nibble (the sample number's) is 0 for samples 1 to 15.
struct OtherTag {
  int channels;  // the channels the tag says
};
std::optional<OtherTag> other_module_tag(std::span<const uint8_t, 4> bytes);

// What a module's header says the loader will read: its layout and, piece by piece, its length in the file.
struct ModuleShape {
  std::optional<Signature> signature;  // nullopt: the 15-sample layout
  uint16_t channel_count = 4;
  uint16_t pattern_count = 0;
  uint32_t header_bytes = 0;   // 1,084, or 600 for the 15-sample layout
  uint32_t pattern_bytes = 0;  // pattern_count * 64 rows * 4 bytes per channel
  uint32_t sample_bytes = 0;   // every record's length as stored, also the one- and two-word ones
  uint32_t total_bytes() const { return header_bytes + pattern_bytes + sample_bytes; }
};
// The shape of the module whose first bytes are `head` (1,084 of them, or fewer when the file is shorter), as
// load_module decides it; nullopt when `head` is too short even for the 15-sample header.
std::optional<ModuleShape> module_shape(std::span<const uint8_t> head);

}  // namespace zorvante
