// zorvante-mod2wav: renders a MOD module through the program's own loader, replay engine and GF1 model to a
// WAV file. It does what the program does at startup (reset, chip set-up, load from a DOS file, start) and
// lets the virtual clock run: once through the song, or for a given time.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "host/capture/wav_writer.h"
#include "host/mod2wav/module_render.h"
#include "host/system/stop_signals.h"
#include "platform/dos.h"
#include "session/stereo_resampler.h"

namespace zorvante {
namespace {

constexpr ToolInfo k_tool{
    "zorvante-mod2wav", "MODULE OUT.wav [--seconds N] [--max-seconds N] [--rate chip|HZ]",
    "Renders a 4-, 6- or 8-channel MOD module (or a 15-sample one) through the show's player and the GF1\n"
    "model to a 16-bit stereo WAV file: once through the song, until a row of an order would play again,\n"
    "or N seconds.\n"
    "  --seconds N      render N seconds of music instead, at most what a WAV file holds (22369 s at\n"
    "                   48000 Hz, 24347 s at the chip's rate)\n"
    "  --max-seconds N  a song that never ends stops after N seconds (default 1800, half an hour),\n"
    "                   with a notice\n"
    "  --rate RATE      the WAV's sample rate: a rate in Hz (default 48000) or chip (the chip's own)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "It plays a module as the show's player does, which differs from other players by design: the tempo is\n"
    "rounded to whole timer ticks (2 * tempo / 5 ticks a second from a 1000 Hz timer); pattern loop (E6x),\n"
    "pattern delay (EEx), panning (8xx, E8x), tremolo (7xy), filter (E0x) and the other extended commands\n"
    "E3x, E4x, E5x, E7x and EFx are ignored (a one-line notice names those a module uses); vibrato starts\n"
    "upwards. A module cut off inside its sample data plays with the missing bytes as silence, with a\n"
    "warning. A tag of a module it does not play (such as 16CH) is refused by name.\n"
    "SIGINT, SIGTERM and the other signals that end a program stop it with the WAV file whole, up to where\n"
    "it was; the file's header counts its samples at any moment.\n"
    "Exit status: 0 written, 1 the module or the output cannot be used, 2 a bad command line, 130 stopped\n"
    "by a signal.\n"};

struct Options {
  std::filesystem::path module;
  std::filesystem::path output;
  std::optional<double> seconds;
  double max_seconds = double(k_default_longest_song_s);
  std::optional<int> rate_hz = 48'000;  // nullopt: the chip's own rate
};

// The chip's fastest rate, at its fewest active voices (14): the rate the longest WAV is counted at for
// --rate chip.
constexpr int k_chip_top_rate_hz = 44'100;

[[noreturn]] void fail(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", k_tool.name, line.c_str());
  std::exit(1);
}

// "1800", "2.5": seconds as a person writes them.
std::string format_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", seconds);
  return text;
}

template <class T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Options parse_options(int argc, char** argv) {
  const std::vector<std::string> args =
      tool_arguments(k_tool, argc, argv, {"--seconds", "--max-seconds", "--rate"});
  Options o;
  std::optional<double> given_max;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> value;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) usage_error(k_tool, arg + " needs a value");
      return args[++i];
    };
    if (arg == "--seconds" || arg == "--max-seconds") {
      const std::string v = take_value();
      const std::optional<double> s = parse_number<double>(v);
      if (!s || !(*s > 0) || !std::isfinite(*s))
        usage_error(k_tool, arg + " wants a positive number of seconds, not \"" + v + "\"");
      (arg == "--seconds" ? o.seconds : given_max) = s;
    } else if (arg == "--rate") {
      const std::string v = take_value();
      if (v == "chip") {
        o.rate_hz = std::nullopt;
      } else {
        const std::optional<int> hz = parse_number<int>(v);
        if (!hz || *hz < 8'000 || *hz > 192'000)
          usage_error(k_tool, "--rate wants chip or a rate from 8000 to 192000 Hz, not \"" + v + "\"");
        o.rate_hz = hz;
      }
    } else {
      positional.push_back(arg);
    }
  }
  // The WAV's 32-bit sizes hold this much sound at the file's rate.
  const int rate_hz = o.rate_hz.value_or(k_chip_top_rate_hz);
  const int64_t most = WavWriter::longest_seconds(rate_hz);
  const std::string at_rate = o.rate_hz ? std::to_string(rate_hz) + " Hz" : "the chip's rate";
  for (const auto& [name, value] : {std::pair{"--seconds", o.seconds}, std::pair{"--max-seconds", given_max}})
    if (value && *value > double(most))
      usage_error(k_tool, std::string(name) + " " + format_seconds(*value) +
                              " is more than a WAV file holds at " + at_rate + ": " + std::to_string(most) +
                              " seconds at most");
  if (given_max) o.max_seconds = *given_max;
  if (positional.size() < 2) usage_error(k_tool, "missing arguments");
  if (positional.size() > 2) usage_error(k_tool, "too many arguments");
  o.module = positional[0];
  o.output = positional[1];
  return o;
}

std::vector<uint8_t> read_module_file(const std::filesystem::path& path) {
  if (const auto what = not_a_regular_file(path)) fail(path.string() + ": " + *what + ", not a module");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) fail(path.string() + ": no such file");
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string() + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const Options& o) {
  // A signal stops the playing; the file is then finished as at the song's end.
  const StopSignals stop_signals;
  std::vector<uint8_t> file = read_module_file(o.module);
  if (const auto problem = check_module_header(file)) fail(o.module.string() + ": " + *problem);
  // Said once the module plays: a module refused gets its one line only.
  const std::optional<std::string> effects = ignored_effects(file);

  // The chip's samples go to the file at its own rate or through the band-limited resampler. The file is
  // made only once the module loads.
  std::optional<WavWriter> wav;
  std::optional<StereoResampler> resampler;
  if (o.rate_hz) resampler.emplace(*o.rate_hz);
  std::vector<int16_t> resampled;
  // The chip's samples gather here and go to the resampler 32,768 frames at a time (or at a change of rate):
  // its output is the same for any cut of the input, and each call costs.
  std::vector<int16_t> pending;
  int pending_rate_hz = 0;
  constexpr std::size_t k_pending_samples = 2 * 32'768;
  const RenderOutcome outcome = render_module(
      std::move(file),
      RenderSettings{.duration_ns = o.seconds ? std::optional(int64_t(*o.seconds * 1e9)) : std::nullopt,
                     .longest_ns = int64_t(o.max_seconds * 1e9),
                     .stopped = [&] { return stop_signals.received() != 0; }},
      [&](std::span<const int16_t> stereo, int rate_hz) {
        if (!wav) wav.emplace(o.output, o.rate_hz.value_or(rate_hz));
        if (!resampler) {
          wav->write(stereo);
          return;
        }
        if (rate_hz != pending_rate_hz || pending.size() >= k_pending_samples) {
          resampled.clear();
          if (!pending.empty()) resampler->push(pending, pending_rate_hz, resampled);
          wav->write(resampled);
          pending.clear();
          pending_rate_hz = rate_hz;
        }
        pending.insert(pending.end(), stereo.begin(), stereo.end());
      });
  if (outcome.refusal) fail(o.module.string() + ": " + *outcome.refusal);
  if (effects)
    std::fprintf(stderr, "%s: %s: note: uses effects the show's player ignores: %s\n", k_tool.name,
                 o.module.string().c_str(), effects->c_str());
  if (outcome.warning)
    std::fprintf(stderr, "%s: %s: warning: %s\n", k_tool.name, o.module.string().c_str(),
                 outcome.warning->c_str());
  if (!wav) wav.emplace(o.output, o.rate_hz.value_or(44'100));
  if (resampler) {
    resampled.clear();
    if (!pending.empty()) resampler->push(pending, pending_rate_hz, resampled);
    resampler->finish(resampled);
    wav->write(resampled);
  }
  wav->close();
  if (outcome.cut_at_longest)
    std::fprintf(stderr, "%s: %s: note: the song had not ended after %s seconds: cut there (--max-seconds)\n",
                 k_tool.name, o.module.string().c_str(), format_seconds(o.max_seconds).c_str());
  if (const int sig = stop_signals.received()) {
    std::fprintf(stderr, "%s: stopped by %s after %s seconds of music; %s holds them\n", k_tool.name,
                 signal_name(sig).c_str(), format_seconds(double(outcome.played_ns) / 1e9).c_str(),
                 o.output.string().c_str());
    return k_status_interrupted;
  }
  return 0;
}

}  // namespace
}  // namespace zorvante

int main(int argc, char** argv) {
  try {
    return zorvante::run(zorvante::parse_options(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", zorvante::k_tool.name, e.what());
    return 1;
  }
}
