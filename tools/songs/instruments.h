#pragma once
// The synthesised samples of both songs. Each returns a finished sample: bytes, loop and default volume.
#include <cstddef>
#include <initializer_list>
#include <string>

#include "tools/songs/mod_writer.h"

namespace zorvante::songs {

// Tunings: the note each pitched sample sounds at period 428.
inline constexpr int k_bass_base_midi = 36;  // C2
inline constexpr int k_pad_base_midi = 48;   // C3 at 428, so C4 at 214 where the pads are sampled
inline constexpr int k_lead_base_midi = 60;  // C4

// Drums, sampled for the note-table index they are played at: kick, snare, impact at 24 (period 214), hats at
// 35 (period 113).
Sample make_kick(std::string name, std::size_t length, uint8_t volume);
Sample make_snare(std::string name, std::size_t length, uint8_t volume);
// An open hat from byte 0 and a closed hat from `closed_at` to the end (reached with the sample-offset
// effect).
Sample make_hats(std::string name, std::size_t length, std::size_t closed_at, uint8_t volume);
// A low boom under a long crash, not looped.
Sample make_impact(std::string name, std::size_t length, uint8_t volume);

// Looped pitched voices; the loop runs from `attack` to the end.
Sample make_bass(std::string name, std::size_t length, std::size_t attack, uint8_t volume);
// A chord (semitones above the root) of detuned saws with a slow swell, root C4 at period 214.
Sample make_chord_pad(std::string name, std::size_t length, std::size_t attack,
                      std::initializer_list<int> chord, uint8_t volume);
Sample make_lead(std::string name, std::size_t length, std::size_t attack, uint8_t volume);

}  // namespace zorvante::songs

namespace zorvante::songs {

// Chip-style voices for the second song: short one-shots and loops of a few cycles.
Sample make_chip_kick(std::string name, std::size_t length, uint8_t volume);   // for index 12 (period 428)
Sample make_chip_snare(std::string name, std::size_t length, uint8_t volume);  // for index 12
Sample make_chip_hat(std::string name, std::size_t length, uint8_t volume);    // for index 24 (period 214)

enum class ChipWave { pulse_half, pulse_quarter, triangle, saw };
// `attack` bytes of a brighter tone, then a loop of `loop` bytes holding `cycles` whole cycles.
Sample make_chip_loop(std::string name, ChipWave wave, std::size_t attack, std::size_t loop, int cycles,
                      uint8_t volume);
// A loop over the whole sample of three saws a cycle apart: a slow chorus.
Sample make_chip_strings(std::string name, std::size_t loop, int cycles, uint8_t volume);

// An empty sample at volume 0: the player starts no voice for it, so a note on it stops the channel's voice
// (a looped tone would otherwise run on, below hearing but not silent, at the chip's lowest volume).
Sample make_silence(std::string name);

}  // namespace zorvante::songs
