// The first song: A minor at 125 beats a minute (speed 6, 50 ticks a second), four bars a pattern. Intro,
// groove, theme and answer, a breakdown, a build that ends in a hit and a break, and the drop on the first
// beat after order entry 7, row 12, where the sky's caption appears.
#include <array>
#include <numeric>

#include "tools/songs/instruments.h"
#include "tools/songs/mod_writer.h"
#include "tools/songs/score.h"
#include "tools/songs/songs.h"

namespace zorvante {
namespace {

using namespace songs;

constexpr std::string_view k_score =
#include "tools/songs/song_one_score.inc"
    ;

// Sample lengths in bytes; together they fill the module's 266,050 bytes of sample data.
constexpr std::size_t k_kick = 8'000, k_snare = 9'000, k_hats = 13'312, k_bass = 13'992, k_pad = 65'534,
                      k_lead = 25'144, k_impact = 65'534;
// The closed hat starts at a multiple of 256 bytes, where the sample-offset effect can reach it.
constexpr std::size_t k_closed_hat = 0x22 * 256;
static_assert(k_kick + k_snare + k_hats + k_bass + 2 * k_pad + k_lead + k_impact == 266'050);

}  // namespace

std::vector<uint8_t> build_song_one() {
  Module m;
  m.title = "zorvante one";
  m.samples = {
      make_kick("kick", k_kick, 64),
      make_snare("snare", k_snare, 64),
      make_hats("hats open+closed@8704", k_hats, k_closed_hat, 44),
      make_bass("bass", k_bass, 1'272, 52),
      make_chord_pad("pad minor", k_pad, 3'000, {0, 7, 12, 15}, 64),
      make_chord_pad("pad major", k_pad, 3'000, {0, 7, 12, 16}, 64),
      make_lead("lead", k_lead, 1'144, 50),
      make_impact("impact", k_impact, 64),
  };
  ScoreSetup setup;
  setup.song_name = "song one";
  setup.pattern_count = 9;
  // base_midi: the note a sample sounds at period 428. Pads and lead are tuned in their data to match.
  setup.instruments = {{"bass", 4, k_bass_base_midi},
                       {"min", 5, k_pad_base_midi},
                       {"maj", 6, k_pad_base_midi},
                       {"lead", 7, k_lead_base_midi},
                       {"impact", 8, 48}};
  setup.kit = {
      {'K', 1, 24, -1, 0},      // kick
      {'k', 1, 24, 0xC, 0x28},  // soft kick
      {'S', 2, 24, -1, 0},      // snare
      {'t', 2, 24, 0xC, 0x28},  // snare, medium
      {'s', 2, 24, 0xC, 0x16},  // ghost snare
      {'R', 2, 24, 0xE, 0x93},  // snare retriggered every 3 ticks: a roll
      {'h', 3, 35, 0x9, 0x22},  // closed hat: the last part of the sample, from byte 8704
      {'o', 3, 35, -1, 0},      // open hat, from byte 0
      {'X', 8, 24, -1, 0},      // impact
      {'x', 8, 24, 0xC, 0x1C},  // soft impact
  };
  m.patterns = compile_score(k_score, setup);
  m.order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  m.song_length = 8;
  m.restart_position = 127;
  return write_module(m);
}

}  // namespace zorvante
