#pragma once
// The songs' plain-text pattern notation and its compiler. README.md describes the notation.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/songs/mod_writer.h"

namespace zorvante::songs {

// A pitched sample: `base_midi` is the note it sounds at period 428 (C-2 of the note table).
struct Instrument {
  std::string name;
  int sample = 0;  // 1-based sample number
  int base_midi = 60;
};

// One character of a drum line: the sample, the note-table index it plays at, and an optional effect.
struct KitHit {
  char symbol = 'K';
  int sample = 0;
  int note_index = 24;
  int effect = -1;  // -1: none
  int parameter = 0;
};

struct ScoreSetup {
  std::string song_name;  // for error messages
  std::vector<Instrument> instruments;
  std::vector<KitHit> kit;
  int pattern_count = 0;
};

// Compiles the score into patterns 0 .. pattern_count - 1. Throws std::invalid_argument with the song,
// pattern, channel and token of the first error.
std::vector<Pattern> compile_score(std::string_view text, const ScoreSetup& setup);

}  // namespace zorvante::songs
