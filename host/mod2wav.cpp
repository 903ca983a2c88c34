// zorvante-mod2wav: renders a MOD module through the program's own loader, replay engine and GF1 model to a
// WAV file. It does what the program does at startup (reset, chip set-up, load from a DOS file, start) and
// lets the virtual clock run: once through the song until it would restart, or for a given time.
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/resampler.h"
#include "host/wav_writer.h"
#include "platform/machine.h"
#include "player/module_loader.h"
#include "player/player.h"

namespace zorvante {
namespace {

constexpr const char* k_tool = "zorvante-mod2wav";
constexpr int64_t k_ms = 1'000'000;
constexpr int64_t k_longest_song_ns = 30 * 60 * 1'000 * k_ms;  // a song that never restarts stops here
constexpr uint16_t k_name_segment = 0x0060;                    // free low memory for the DOS file name

struct Options {
  std::filesystem::path module;
  std::filesystem::path output;
  std::optional<double> seconds;
  std::optional<int> rate_hz = 48'000;  // nullopt: the chip's own rate
};

void usage(std::FILE* to) {
  std::fprintf(
      to,
      "usage: %s MODULE OUT.wav [--seconds N] [--rate chip|HZ]\n"
      "Renders a 4-, 6- or 8-channel MOD module (or a 15-sample one) through the player and the GF1\n"
      "model to a 16-bit stereo WAV file: once through the song until it would restart, or N seconds.\n"
      "  --seconds N    render N seconds of music instead\n"
      "  --rate RATE    the WAV's sample rate: a rate in Hz (default 48000) or chip (the chip's own)\n"
      "  --help         show this text\n",
      k_tool);
}

[[noreturn]] void fail(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", k_tool, line.c_str());
  std::exit(1);
}

// The whole text has to be the number: "12x" stops from_chars before the end and gives nullopt, as
// do an empty text, a leading space or plus sign, and a value too large for T.
template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Options parse_options(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> value;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= argc) fail(arg + " needs a value (see --help)");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (arg == "--seconds") {
      const std::string v = take_value();
      const std::optional<double> s = parse_number<double>(v);
      if (!s || !(*s > 0) || *s > 24 * 3600)
        fail("--seconds wants a positive number of seconds, not \"" + v + "\"");
      o.seconds = s;
    } else if (arg == "--rate") {
      const std::string v = take_value();
      if (v == "chip") {
        o.rate_hz = std::nullopt;
      } else {
        const std::optional<int> hz = parse_number<int>(v);
        if (!hz || *hz < 8'000 || *hz > 192'000)
          fail("--rate wants chip or a rate from 8000 to 192000 Hz, not \"" + v + "\"");
        o.rate_hz = hz;
      }
    } else if (arg.rfind("--", 0) == 0) {
      fail("unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    usage(stderr);
    std::exit(1);
  }
  o.module = positional[0];
  o.output = positional[1];
  return o;
}

// What can be told from the header alone: a file that is no module at all, before the loader takes it.
void check_module_file(const std::filesystem::path& path) {
  if (const auto what = not_a_regular_file(path)) fail(path.string() + ": " + *what + ", not a module");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) fail(path.string() + ": no such file");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string() + ": cannot be read");
  std::vector<uint8_t> head(k_module_header_bytes, 0);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  const size_t got = size_t(in.gcount());
  if (got < size_t(k_layout_15_header_bytes))
    fail(path.string() + ": too short for a module (" + std::to_string(got) + " bytes)");
  const bool layout_31 =
      got == head.size() && match_signature(std::span(head).subspan<1080, 4>()).has_value();
  const int records = layout_31 ? 31 : 15;
  const size_t order_at = layout_31 ? 952 : 472;
  bool plausible = head[order_at - 2] >= 1 && head[order_at - 2] <= 128;
  for (int k = 0; k < records; ++k)
    if (head[20 + 30 * size_t(k) + 25] > 64) plausible = false;  // volumes run 0..64
  for (size_t i = 0; i < 128; ++i)
    if (head[order_at + i] > 127) plausible = false;
  if (!plausible)
    fail(path.string() + (layout_31
                              ? ": damaged module (song length, volumes or order list out of range)"
                              : ": not a MOD module (no known signature, and no sound 15-sample header)"));
}

int run(const Options& o) {
  check_module_file(o.module);

  Machine machine;
  Gf1* chip = machine.gf1();
  Dos& dos = machine.dos();
  // As the program does at startup: keep 64 KB for itself and give the rest back to DOS.
  dos.resize(dos.psp_seg(), 0x1000);
  dos.map_file("MODULE.MOD", o.module);
  const std::string name = "MODULE.MOD";
  machine.memory().write_block(k_name_segment, 0,
                               std::span(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1));
  const std::optional<uint16_t> handle = dos.open_read_only({k_name_segment, 0});
  if (!handle) fail(o.module.string() + ": cannot be opened");

  Player player;
  player.gus_base = chip->base_port();
  player_reset_state(player);
  gus_init(player, machine);
  const LoadResult loaded = load_module(player, machine, *handle);
  if (!loaded.ok) fail(o.module.string() + ": damaged module (its patterns do not fit in memory)");
  if (player.load_short_read) fail(o.module.string() + ": the file ends before the module does (truncated)");

  // Everything the chip made before the music starts goes nowhere; from here on it goes to the file, at
  // the chip's own rate or through the band-limited resampler.
  machine.flush();
  WavWriter wav(o.output, o.rate_hz.value_or(chip->output_rate_hz()));
  std::optional<StereoResampler> resampler;
  if (o.rate_hz) resampler.emplace(*o.rate_hz);
  std::vector<int16_t> resampled;
  chip->set_sink([&](std::span<const int16_t> stereo, int rate_hz) {
    if (!resampler) {
      wav.write(stereo);
      return;
    }
    resampled.clear();
    resampler->push(stereo, double(rate_hz), resampled);
    wav.write(resampled);
  });

  start_playback(player, machine);
  const int64_t start_ns = machine.now_ns();
  const int64_t end_ns = start_ns + (o.seconds ? int64_t(*o.seconds * 1e9) : k_longest_song_ns);
  std::vector<bool> played(k_order_entries, false);
  uint32_t fetches = 0;
  while (machine.now_ns() < end_ns) {
    // A millisecond at a time: no row is shorter, and a fetch is seen before its notes sound (pass B comes
    // five interrupts after the tick).
    machine.advance_to(std::min(end_ns, machine.now_ns() + k_ms));
    if (!o.seconds && player.pattern_fetches != fetches) {
      fetches = player.pattern_fetches;
      if (played[player.fetched_order]) break;  // the song would go round again
      played[player.fetched_order] = true;
    }
  }
  machine.flush();
  chip->set_sink(nullptr);
  stop_playback(player, machine);
  free_module(player, machine);
  if (resampler) {
    resampled.clear();
    resampler->finish(resampled);
    wav.write(resampled);
  }
  wav.close();
  return 0;
}

}  // namespace
}  // namespace zorvante

int main(int argc, char** argv) {
  try {
    return zorvante::run(zorvante::parse_options(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", zorvante::k_tool, e.what());
    return 1;
  }
}
