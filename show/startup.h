#pragma once
// Show step 1: memory, the sound-setup prompt, the card's port, the first loads, Mode X and the music start.
#include <cstdint>
#include <optional>

namespace zorvante {

struct Program;

void startup(Program& p);
// Decodes the glyph blob startup read into the big block; a damaged blob ends the run with one clear line.
void load_font(Program& p);
// Tests the next candidate ports from gus_probe_port up to 0x270 by writing a byte into the card's sound
// memory and reading it back; returns the first base port that answers.
std::optional<uint16_t> probe_gus_port(Program& p);
// The base port a key at the prompt selects, or nullopt for a key that is ignored. SPACE and RETURN are
// handled before this rule.
std::optional<uint16_t> port_for_key(uint8_t character);

}  // namespace zorvante
