#pragma once
// A module played as the program plays one: reset, chip set-up, load through DOS, start, and the virtual
// clock left to run, the chip's samples handed to a sink. zorvante-mod2wav writes them to a file; the fuzz
// target runs the same path on its inputs.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvante {

// What can be told from the header alone: nullopt for a plausible module, otherwise why it is none (a
// header too short, a tag of a kind of module the player does not play, no signature and no sound 15-sample
// header, values out of range).
std::optional<std::string> check_module_header(std::span<const uint8_t> file);

// The effects a module's song uses that the player does not play (pattern loop, pattern delay, panning,
// tremolo, filter and the other extended commands it ignores), as one phrase, or nullopt for none.
std::optional<std::string> ignored_effects(std::span<const uint8_t> file);

// A song that never ends (it never plays a row of an order again) stops after this much music.
inline constexpr int64_t k_default_longest_song_s = 30 * 60;

struct RenderSettings {
  // How much music to play; nullopt: once through the song, until a row of an order would play again.
  std::optional<int64_t> duration_ns;
  // Without a duration, where a song that has not ended by then stops.
  int64_t longest_ns = k_default_longest_song_s * 1'000'000'000;
  // Asked every millisecond of music: true ends the playing there, as if that were its end.
  std::function<bool()> stopped;
};

struct RenderOutcome {
  // Why nothing was played (the patterns do not fit in memory, the file ends inside them), or nullopt.
  std::optional<std::string> refusal;
  // The file ends inside the sample data: the missing bytes played as silence.
  std::optional<std::string> warning;
  int64_t played_ns = 0;
  // The song had not ended when longest_ns of it had played.
  bool cut_at_longest = false;
  // `stopped` ended it.
  bool stopped = false;
};

using SampleSink = std::function<void(std::span<const int16_t> stereo, int rate_hz)>;

// Plays `file` (a whole module file's bytes). The sink sees every sample from the start of playback on.
RenderOutcome render_module(std::vector<uint8_t> file, const RenderSettings& settings,
                            const SampleSink& sink);

}  // namespace zorvante
