#include "host/mod2wav/module_render.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "platform/machine.h"
#include "player/module_loader.h"
#include "player/player.h"

namespace zorvante {

namespace {

constexpr int64_t k_ms = 1'000'000;
constexpr uint16_t k_name_segment = 0x0060;  // free low memory for the DOS file name
constexpr const char* k_dos_name = "MODULE.MOD";

struct Ignored {
  uint8_t effect;
  int extended;  // the E command's sub-command, or -1 for a main command
  const char* name;
};
// The commands the player reads and does nothing with, in the order the notice lists them.
constexpr std::array<Ignored, 11> k_ignored{{
    {0xE, 0x6, "pattern loop (E6x)"},
    {0xE, 0xE, "pattern delay (EEx)"},
    {0x8, -1, "panning (8xx)"},
    {0xE, 0x8, "panning (E8x)"},
    {0x7, -1, "tremolo (7xy)"},
    {0xE, 0x0, "filter (E0x)"},
    {0xE, 0x3, "glissando (E3x)"},
    {0xE, 0x4, "vibrato waveform (E4x)"},
    {0xE, 0x5, "finetune (E5x)"},
    {0xE, 0x7, "tremolo waveform (E7x)"},
    {0xE, 0xF, "invert loop (EFx)"},
}};

}  // namespace

std::optional<std::string> check_module_header(std::span<const uint8_t> file) {
  const std::optional<ModuleShape> shape = module_shape(file.first(std::min<size_t>(file.size(), 1084)));
  if (!shape) return "too short for a module (" + std::to_string(file.size()) + " bytes)";
  // The loader reads a module whose tag it does not know as a 15-sample one; a tag of another kind of module
  // is refused by name instead of played as garbage.
  if (!shape->signature && file.size() >= 1084)
    if (const std::optional<OtherTag> other = other_module_tag(file.subspan<1080, 4>())) {
      std::string played;
      for (const Signature& s : signature_table)
        played += (played.empty() ? "" : ", ") + std::string(s.text.begin(), s.text.end());
      return "a module tagged \"" + std::string(file.begin() + 1080, file.begin() + 1084) + "\" (" +
             std::to_string(other->channels) +
             " channels), which the show's player does not play: it plays 4, 6 and 8 channels (" + played +
             ") and 15-sample modules";
    }
  const bool layout_31 = shape->signature.has_value();
  const int records = layout_31 ? 31 : 15;
  const size_t order_at = layout_31 ? 952 : 472;
  bool plausible = file[order_at - 2] >= 1 && file[order_at - 2] <= 128;
  for (int k = 0; k < records; ++k)
    if (file[20 + 30 * size_t(k) + 25] > 64) plausible = false;  // volumes run 0..64
  for (size_t i = 0; i < 128; ++i)
    if (file[order_at + i] > 127) plausible = false;
  if (plausible) return std::nullopt;
  return layout_31 ? "damaged module (song length, volumes or order list out of range)"
                   : "not a MOD module (no known signature, and no sound 15-sample header)";
}

std::optional<std::string> ignored_effects(std::span<const uint8_t> file) {
  const std::optional<ModuleShape> shape = module_shape(file.first(std::min<size_t>(file.size(), 1084)));
  if (!shape) return std::nullopt;
  const size_t order_at = shape->signature ? 952 : 472;
  const uint8_t song_length = std::min<uint8_t>(file[order_at - 2], k_order_entries);
  std::bitset<256> in_song;
  for (size_t i = 0; i < song_length; ++i) in_song.set(file[order_at + i]);
  const size_t pattern_bytes = size_t(shape->channel_count) * 256;
  std::bitset<k_ignored.size()> used;
  for (size_t pattern = 0; pattern < shape->pattern_count; ++pattern) {
    if (!in_song.test(pattern)) continue;
    const size_t start = shape->header_bytes + pattern * pattern_bytes;
    for (size_t at = start; at + 4 <= std::min(file.size(), start + pattern_bytes); at += 4) {
      const uint8_t effect = file[at + 2] & 0x0F, parameter = file[at + 3];
      for (size_t k = 0; k < k_ignored.size(); ++k)
        if (effect == k_ignored[k].effect &&
            (k_ignored[k].extended < 0 || parameter >> 4 == k_ignored[k].extended))
          used.set(k);
    }
  }
  if (used.none()) return std::nullopt;
  std::string list;
  for (size_t k = 0; k < k_ignored.size(); ++k)
    if (used.test(k)) list += (list.empty() ? "" : ", ") + std::string(k_ignored[k].name);
  return list;
}

RenderOutcome render_module(std::vector<uint8_t> file, const RenderSettings& settings,
                            const SampleSink& sink) {
  RenderOutcome outcome;
  // A file cut off inside its sample data plays with the missing bytes as silence, as players commonly do;
  // one cut off inside its header or patterns has nothing sound to play.
  if (const std::optional<ModuleShape> shape =
          module_shape(std::span(file).first(std::min<size_t>(file.size(), 1084)))) {
    const uint32_t before_samples = shape->header_bytes + shape->pattern_bytes;
    if (file.size() < before_samples)
      return {"the file ends inside the patterns (" + std::to_string(file.size()) + " of " +
                  std::to_string(shape->total_bytes()) + " bytes)",
              std::nullopt, 0};
    if (file.size() < shape->total_bytes()) {
      outcome.warning =
          "the file ends " + std::to_string(shape->total_bytes() - file.size()) +
          " bytes before the module does, inside the sample data: the missing bytes play as silence";
      file.resize(shape->total_bytes(), 0);
    }
  }

  Machine machine;
  Gf1* chip = machine.gf1();
  Dos& dos = machine.dos();
  // As the program does at startup: keep 64 KB for itself and give the rest back to DOS.
  dos.resize(dos.psp_seg(), 0x1000);
  dos.map_bytes(k_dos_name, std::move(file));
  const std::string name = k_dos_name;
  machine.memory().write_block(k_name_segment, 0,
                               std::span(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1));
  const std::optional<uint16_t> handle = dos.open_read_only({k_name_segment, 0});
  if (!handle) return {"cannot be opened", std::nullopt, 0};

  Player player;
  player.gus_base = chip->base_port();
  player_reset_state(player);
  gus_init(player, machine);
  const LoadResult loaded = load_module(player, machine, *handle);
  if (!loaded.ok) return {"damaged module (its patterns do not fit in memory)", std::nullopt, 0};
  if (player.load_short_read) return {"the file ends before the module does (truncated)", std::nullopt, 0};

  // Everything the chip made before the music starts goes nowhere.
  machine.flush();
  chip->set_sink(sink);
  start_playback(player, machine);
  const int64_t start_ns = machine.now_ns();
  const int64_t end_ns = start_ns + settings.duration_ns.value_or(settings.longest_ns);
  // The song ends when a row of an order would play a second time: a jump back into an order at another row
  // is no end, a jump to a row already played is.
  std::vector<std::bitset<64>> played(k_order_entries);
  uint32_t rows = 0;
  bool ended = false;
  while (machine.now_ns() < end_ns) {
    if (settings.stopped && settings.stopped()) {
      outcome.stopped = true;
      break;
    }
    // A millisecond at a time: no row is shorter, and a row is seen before its notes sound (pass B comes
    // five interrupts after the tick).
    machine.advance_to(std::min(end_ns, machine.now_ns() + k_ms));
    if (!settings.duration_ns && player.rows_played != rows) {
      rows = player.rows_played;
      std::bitset<64>& order = played[player.played_order & 0x7F];
      if (order.test(player.played_row & 63)) {
        ended = true;
        break;
      }
      order.set(player.played_row & 63);
    }
  }
  outcome.cut_at_longest = !settings.duration_ns && !ended && !outcome.stopped;
  machine.flush();
  chip->set_sink(nullptr);
  outcome.played_ns = machine.now_ns() - start_ns;
  stop_playback(player, machine);
  free_module(player, machine);
  return outcome;
}

}  // namespace zorvante
