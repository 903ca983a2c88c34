// The second song: D minor at 100 beats a minute (F64: 40 ticks a second, speed 6), five patterns of four
// bars, 48 seconds: a driving start under the tunnel and the texture band, the theme over the credits, and a
// quiet ending that falls silent while the last credits page fades.
#include <numeric>

#include "tools/songs/instruments.h"
#include "tools/songs/mod_writer.h"
#include "tools/songs/score.h"
#include "tools/songs/songs.h"

namespace zorvante {
namespace {

using namespace songs;

constexpr std::string_view k_score =
#include "tools/songs/song_two_score.inc"
    ;

// Loops hold whole cycles: 10 cycles in 318 bytes is C4 at period 428 (0.1 cent sharp), 5 in 636 is C2,
// 70 in 2226 is C4.
constexpr std::size_t k_kick = 1'240, k_snare = 1'200, k_hat = 512, k_attack = 318, k_short_loop = 318,
                      k_bass_loop = 636, k_strings = 2'226;
static_assert(k_kick + k_snare + k_hat + (k_attack + k_bass_loop) + (2 * k_attack + k_short_loop) +
                  (k_attack + k_short_loop) + k_strings ==
              7'722);

}  // namespace

std::vector<uint8_t> build_song_two() {
  Module m;
  m.title = "zorvante two";
  m.samples = {
      make_chip_kick("kick", k_kick, 64),
      make_chip_snare("snare", k_snare, 64),
      make_chip_hat("hat", k_hat, 44),
      make_chip_loop("bass", ChipWave::pulse_half, k_attack, k_bass_loop, 5, 64),
      make_chip_loop("lead", ChipWave::pulse_quarter, 2 * k_attack, k_short_loop, 10, 52),
      make_chip_loop("arp", ChipWave::triangle, k_attack, k_short_loop, 10, 64),
      make_chip_strings("strings", k_strings, 70, 64),
      make_silence("stop"),
  };
  ScoreSetup setup;
  setup.song_name = "song two";
  setup.pattern_count = 5;
  setup.instruments = {{"bass", 4, 36}, {"lead", 5, 60}, {"arp", 6, 60}, {"strings", 7, 60}, {"stop", 8, 60}};
  setup.kit = {
      {'K', 1, 12, -1, 0},      // kick
      {'k', 1, 12, 0xC, 0x24},  // soft kick
      {'S', 2, 12, -1, 0},      // snare
      {'s', 2, 12, 0xC, 0x18},  // ghost snare
      {'h', 3, 24, -1, 0},      // hat
      {'H', 3, 24, 0xC, 0x30},  // accented hat
  };
  m.patterns = compile_score(k_score, setup);
  m.order = {0, 1, 2, 3, 4};
  m.song_length = 5;
  m.restart_position = 127;
  return write_module(m);
}

}  // namespace zorvante
