#include "host/options/options.h"

#include <cctype>
#include <charconv>
#include <filesystem>

#include "session/show_step_names.h"

#ifndef ZORVANTE_VERSION
#define ZORVANTE_VERSION "unknown"
#endif

namespace zorvante {

namespace {

// "2X0" with X in 0..7: the base ports the prompt and the card can use.
std::optional<uint16_t> parse_port(std::string_view s) {
  if (s.size() != 3 || s[0] != '2' || s[2] != '0' || s[1] < '0' || s[1] > '7') return std::nullopt;
  return uint16_t(0x200 + 0x10 * (s[1] - '0'));
}

template <typename T>
std::optional<T> parse_number(std::string_view s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

struct OptionSpec {
  std::string_view name;
  bool takes_value;
};

constexpr OptionSpec k_specs[] = {
    {"help", false},
    {"version", false},
    {"data", true},
    {"sound", true},
    {"gus-card", true},
    {"headless", false},
    {"frames", true},
    {"wav", true},
    {"wav-rate", true},
    {"esc-at-frame", true},
    {"scale", true},
    {"aspect", true},
    {"fullscreen", false},
    {"screenshot-dir", true},
    {"pacing-stats", false},
    {"start-at", true},
    {"frame-hashes", true},
    // The video file.
    {"video", true},
    {"video-size", true},
    {"video-rate", true},
    {"video-crf", true},
    {"quiet", false},
};

// The video options; an error line, or nullopt.
std::optional<std::string> parse_video_option(std::string_view name, const std::string& v, Options& o) {
  const auto bad_value = [&](std::string_view expected) {
    return "option '--" + std::string(name) + "': '" + v + "' is not " + std::string(expected);
  };
  if (name == "video") {
    if (v.empty()) return bad_value("a file name");
    o.video_path = v;
  } else if (name == "video-size") {
    const std::size_t x = v.find('x');
    const auto w = parse_number<int>(std::string_view(v).substr(0, x));
    const auto h =
        x == std::string::npos ? std::nullopt : parse_number<int>(std::string_view(v).substr(x + 1));
    constexpr int k_most = 16;  // 5120x3200
    if (!w || !h || *w <= 0 || *h <= 0 || *w % 320 != 0 || *h % 200 != 0 || *w > 320 * k_most ||
        *h > 200 * k_most)
      return bad_value(
          "WIDTHxHEIGHT in whole multiples of 320x200 (such as 1600x1200 or 640x400), 16 at most");
    o.video_width = *w;
    o.video_height = *h;
  } else if (name == "video-rate") {
    if (v == "native") {
      o.video_rate_hz = std::nullopt;
    } else if (const auto hz = parse_number<int>(v); hz && *hz >= 1 && *hz <= 120) {
      o.video_rate_hz = *hz;
    } else {
      return bad_value("native or frames per second from 1 to 120 (such as 60, 50 or 30)");
    }
  } else if (name == "video-crf") {
    if (const auto crf = parse_number<int>(v); crf && *crf >= 0 && *crf <= 51) {
      o.video_crf = *crf;
    } else {
      return bad_value("a quality from 0 (lossless) to 51");
    }
  } else if (name == "quiet") {
    o.quiet = true;
  }
  return std::nullopt;
}

bool is_mkv(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mkv";
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions r;
  Options& o = r.options;
  const auto fail = [&](std::string line) {
    r.action = ParsedOptions::Action::error;
    r.error = std::move(line);
    return r;
  };
  bool seen_wav_rate = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.size() < 3 || arg.substr(0, 2) != "--") {
      if (arg == "-h") return ParsedOptions{.action = ParsedOptions::Action::help};
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> value;
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : k_specs)
      if (s.name == name) spec = &s;
    if (!spec) return fail("unknown option '--" + std::string(name) + "'");
    if (spec->takes_value && !value) {
      if (i + 1 == args.size()) return fail("option '--" + std::string(name) + "' needs a value");
      value = args[++i];
    }
    if (!spec->takes_value && value) return fail("option '--" + std::string(name) + "' takes no value");
    const std::string v(value.value_or(""));
    const auto bad_value = [&](std::string_view expected) {
      return fail("option '--" + std::string(name) + "': '" + v + "' is not " + std::string(expected));
    };

    if (name == "help") return ParsedOptions{.action = ParsedOptions::Action::help};
    if (name == "version") return ParsedOptions{.action = ParsedOptions::Action::version};
    if (name == "data") {
      if (v.empty()) return bad_value("a file name");
      o.data = v;
    } else if (name == "sound") {
      if (v == "silent") {
        o.sound_key = k_key_return;
      } else if (v == "auto") {
        o.sound_key = k_key_space;
      } else if (const auto port = parse_port(v)) {
        o.sound_key = digit_key((*port - 0x200) / 0x10);
      } else {
        return bad_value("silent, auto or a port 200..270 (2X0)");
      }
    } else if (name == "gus-card") {
      if (v == "none") {
        o.gus_base = std::nullopt;
      } else if (const auto port = parse_port(v)) {
        o.gus_base = port;
      } else {
        return bad_value("a port 200..270 (2X0) or none");
      }
    } else if (name == "headless") {
      o.headless = true;
    } else if (name == "frames") {
      if (v.empty()) return bad_value("a directory");
      o.frames_dir = v;
    } else if (name == "wav") {
      if (v.empty()) return bad_value("a file name");
      o.wav_path = v;
    } else if (name == "wav-rate") {
      seen_wav_rate = true;
      if (v == "chip") {
        o.wav_rate_hz = std::nullopt;
      } else if (const auto hz = parse_number<int>(v); hz && *hz >= 8'000 && *hz <= 192'000) {
        o.wav_rate_hz = *hz;
      } else {
        return bad_value("chip or a rate in Hz from 8000 to 192000");
      }
    } else if (name == "esc-at-frame") {
      if (const auto n = parse_number<uint64_t>(v)) {
        o.esc_at_frame = *n;
      } else {
        return bad_value("a frame number");
      }
    } else if (name == "scale") {
      if (v == "sharp") {
        o.scale = Scaling::sharp;
      } else if (v == "nearest") {
        o.scale = Scaling::nearest;
      } else if (v == "integer") {
        o.scale = Scaling::integer;
      } else {
        return bad_value("sharp, nearest or integer");
      }
    } else if (name == "frame-hashes") {
      if (v.empty()) return bad_value("a file name");
      o.frame_hashes_path = v;
    } else if (name == "aspect") {
      if (v == "4:3") {
        o.aspect = Aspect::four_three;
      } else if (v == "square") {
        o.aspect = Aspect::square;
      } else {
        return bad_value("4:3 or square");
      }
    } else if (name == "fullscreen") {
      o.fullscreen = true;
    } else if (name == "screenshot-dir") {
      if (v.empty()) return bad_value("a directory");
      o.screenshot_dir = v;
    } else if (name == "pacing-stats") {
      o.pacing_stats = true;
    } else if (name == "start-at") {
      if (const auto step = parse_show_step(v)) {
        o.start_at_step = *step;
      } else {
        return bad_value("a step: " + show_step_list());
      }
    } else if (const auto problem = parse_video_option(name, v, o)) {
      return fail(*problem);
    }
  }
  if (o.wav_path && !o.headless) return fail("--wav writes the sound of a headless run: add --headless");
  o.wav_rate_given = seen_wav_rate;
  const bool mkv = o.video_path && is_mkv(*o.video_path);
  if (seen_wav_rate && !o.wav_path && !mkv) return fail("--wav-rate needs --wav FILE or a .mkv --video");
  if (o.video_path && !o.headless) return fail("--video writes the video of a headless run: add --headless");
  const auto given = [&](std::string_view option) {
    for (const std::string_view arg : args)
      if (arg == option || arg.substr(0, option.size() + 1) == std::string(option) + "=") return true;
    return false;
  };
  for (const std::string_view option : {"--video-size", "--video-rate", "--video-crf"})
    if (given(option) && !o.video_path) return fail(std::string(option) + " needs --video FILE");
  if (mkv && given("--video-size"))
    return fail("--video-size is for a .mp4: a .mkv keeps the native 320x200");
  if (mkv && given("--video-crf")) return fail("--video-crf is for a .mp4: a .mkv is lossless");
  return r;
}

const std::array<WindowKey, 11> k_window_keys = {{
    {"P, Pause", "pause and resume"},
    {"Right, .", "one frame on, while paused"},
    {"Page Down", "the next step"},
    {"Page Up", "this step from its start (the one before in its first second)"},
    {"F12", "screenshot: 320x200 indexed and as shown at 4:3"},
    {"Tab", "info line: step, frame, time, song, voices, refresh"},
    {"A", "aspect: 4:3 or square pixels"},
    {"F11, Alt+Enter", "full screen"},
    {"F1", "this list of keys"},
    {"ESC", "end the show (or answer the question, as on the PC)"},
    {"SPACE, 0..7, RETURN", "answer the sound-setup question"},
}};

namespace {

// The steps for --help, a few to a line under the option's text.
std::string wrapped_step_list() {
  std::string text, line;
  for (const ShowStepName& step : k_show_step_names) {
    const std::string item = std::to_string(step.number) + " " + std::string(step.name);
    if (!line.empty() && line.size() + item.size() + 2 > 98) {
      text += line + ",\n";
      line.clear();
    }
    line += (line.empty() ? "                          " : ", ") + item;
  }
  return text + line + "\n" +
         "                          (1 is the whole show; 10, the change of song, starts with the tunnel)\n";
}

}  // namespace

std::string help_text() {
  std::string keys;
  for (const WindowKey& k : k_window_keys) {
    std::string line = "  " + std::string(k.keys);
    line.resize(24, ' ');
    keys += line + std::string(k.action) + "\n";
  }
  return std::string(
             "Usage: zorvante [OPTION]...\n"
             "Plays the show from its data file zorvante.exe, in a window with sound, or headless.\n"
             "First it asks the sound-setup question, in the window and on the terminal: SPACE finds the "
             "card,\n"
             "a digit 0..7 sets its port 2X0, RETURN runs silent. ESC ends the show.\n"
             "\n"
             "  --data PATH           the data file (default: zorvante.exe in the current directory, beside\n"
             "                          the program, or in the installed share/zorvante folder)\n"
             "  --sound=ANSWER        answer the sound-setup question without asking:\n"
             "                          silent (RETURN), auto (SPACE) or a port 200..270 (digit X of 2X0)\n"
             "  --gus-card=PORT       where the emulated sound card sits: 200..270, or none (default 220)\n"
             "  --scale=MODE          window scaling: sharp (default; crisp pixels, smooth edges),\n"
             "                          nearest, or integer (whole multiples only)\n"
             "  --aspect=SHAPE        the picture's shape: 4:3 (default, the screen of the time) or square\n"
             "                          (pixels as stored); A toggles it\n"
             "  --fullscreen          start full screen (F11 or Alt+Enter toggles it)\n"
             "  --screenshot-dir DIR  where F12 writes its screenshots (default: the current directory)\n"
             "  --pacing-stats        at the end, report how evenly the window presented the frames\n"
             "  --headless            no window and no sound device; run as fast as the host allows\n"
             "  --frames DIR          write every shown frame as DIR/frame_NNNNNN.png (320x200, indexed)\n"
             "  --wav FILE            with --headless: write the sound as a 16-bit stereo WAV file\n"
             "  --wav-rate=RATE       the WAV's sample rate: a rate in Hz (default 48000) or chip; also the\n"
             "                          .mkv's sound rate (default there: chip, the card's own rate)\n"
             "  --esc-at-frame N      press ESC at shown frame N (counted from 0, the first Mode X frame)\n"
             "  --frame-hashes FILE   list every shown frame's hash in FILE, one a line (16 hex digits: "
             "FNV-1a\n"
             "                          64 over its 64,000 pixel indices, then its 768 DAC values)\n"
             "  --video FILE          with --headless (not with the window): the picture and sound in one "
             "file:\n"
             "                          FILE.mkv: lossless FFV1 at 320x200 (shown 4:3) and FLAC, the "
             "master;\n"
             "                          FILE.mp4: H.264 upscaled with sharp pixels and 48 kHz AAC, to share\n"
             "  --video-size=WxH      the .mp4's picture, whole multiples of 320x200 (default 1600x1200)\n"
             "  --video-rate=RATE     native (default: every shown frame at 70.086 Hz) or a constant rate\n"
             "                          such as 60, 50 or 30, showing the frame on screen at each instant\n"
             "  --video-crf=N         the .mp4's quality, 0 (lossless) to 51 (default 18; lower is larger)\n"
             "  --quiet               no progress line on the terminal during a headless run\n"
             "  --start-at=STEP       start the show at a step, by number or name; what comes before it "
             "runs\n"
             "                          unseen, the music included, and frames keep their numbers in the "
             "show:\n") +
         wrapped_step_list() +
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "Keys in the window:\n" +
         keys +
         "\n"
         "Exit status: 0 when the show ends or ESC ends it, 1 when it cannot run (data file, display,\n"
         "sound card not found, no answer to the question, a frame, WAV or video file that cannot be\n"
         "written), 2 for a bad option, 130 when SIGINT or SIGTERM stopped it (the files hold what was "
         "shown).\n";
}

std::string version_text() {
  return std::string("zorvante ") + ZORVANTE_VERSION + "\n";
}

}  // namespace zorvante
