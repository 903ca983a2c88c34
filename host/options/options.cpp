/*
 * Turns the argument list into a ParsedOptions. The loop in parse_options splits an argument into
 * name and value, looks the name up in a table, and offers the pair to four parsers, one for each
 * kind of option, which write into one shared Options. Once the whole line is read,
 * check_combinations tests the options against each other, so their order on the command line does
 * not matter for that check. The first problem found ends the parse with a one-line error.
 */
#include "host/options/options.h"

#include <cctype>
#include <charconv>
#include <filesystem>

namespace zorvante {

namespace {

// "2X0" with X in 0..7: the base ports the prompt and the card can use.
std::optional<uint16_t> parse_port(std::string_view s) {
  // The length is tested first, so the three index reads stay in range for a short or empty
  // string. The digits count as hexadecimal: "240" gives 0x200 + 0x10 * 4 = 0x240.
  if (s.size() != 3 || s[0] != '2' || s[2] != '0' || s[1] < '0' || s[1] > '7') return std::nullopt;
  return uint16_t(0x200 + 0x10 * (s[1] - '0'));
}

// Accepts the string only if the number fills it: "12x" stops before the end and is refused, as
// are an empty string, a leading space or '+', and a value too large for T. With an unsigned T,
// "-1" is refused too.
template <typename T>
std::optional<T> parse_number(std::string_view s) {
  T value{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The name is without its dashes. takes_value decides whether parse_options may consume the
// following argument.
struct OptionSpec {
  std::string_view name;
  bool takes_value;
};

// A new option needs an entry here and a branch in one of the four parsers below. With the entry
// alone it would be accepted and do nothing, since a parser ignores names it does not know.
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
    {"chapters", true},
    {"quiet", false},
    // The inspector at one frame.
    {"inspect-at", true},
    {"inspect-out", true},
    {"state-at", true},
    {"state-out", true},
};

// What an option's value must be, as the error line says it: "option '--NAME': 'VALUE' is not EXPECTED".
std::string bad_value(std::string_view name, const std::string& v, std::string_view expected) {
  return "option '--" + std::string(name) + "': '" + v + "' is not " + std::string(expected);
}

// Each of the next four takes the options of one kind into `o` and leaves the others alone; an error line,
// or nullopt. The show: the data file, the question, the card, where it starts and what it reports.
std::optional<std::string> parse_show_option(std::string_view name, const std::string& v, Options& o) {
  // A repeated option overwrites the earlier value, so the last one counts.
  if (name == "data") {
    if (v.empty()) return bad_value(name, v, "a file name");
    o.data = v;
  } else if (name == "sound") {
    if (v == "silent") {
      o.sound_key = k_key_return;
    } else if (v == "auto") {
      o.sound_key = k_key_space;
    } else if (const auto port = parse_port(v)) {
      // Undoes the port arithmetic to get the digit to type: 0x240 gives 4, and digit_key(4) is
      // 0x0534.
      o.sound_key = digit_key((*port - 0x200) / 0x10);
    } else {
      return bad_value(name, v, "silent, auto or a port 200..270 (2X0)");
    }
  } else if (name == "gus-card") {
    if (v == "none") {
      // Options starts with a card at 0x220, so "none" has to clear it.
      o.gus_base = std::nullopt;
    } else if (const auto port = parse_port(v)) {
      o.gus_base = port;
    } else {
      return bad_value(name, v, "a port 200..270 (2X0) or none");
    }
  } else if (name == "esc-at-frame") {
    if (const auto n = parse_number<uint64_t>(v)) {
      o.esc_at_frame = *n;
    } else {
      return bad_value(name, v, "a frame number");
    }
  } else if (name == "frame-hashes") {
    if (v.empty()) return bad_value(name, v, "a file name");
    o.frame_hashes_path = v;
  } else if (name == "start-at") {
    const StartAtResult start = parse_start_at(v);
    // A failed result brings its own explanation, so the line is built here and not by bad_value.
    if (!start.start) return "option '--" + std::string(name) + "': " + start.error;
    o.start_at = *start.start;
  }
  return std::nullopt;
}

// The headless run and its frame and sound files.
std::optional<std::string> parse_capture_option(std::string_view name, const std::string& v, Options& o) {
  if (name == "headless") {
    o.headless = true;
  } else if (name == "frames") {
    if (v.empty()) return bad_value(name, v, "a directory");
    o.frames_dir = v;
  } else if (name == "wav") {
    if (v.empty()) return bad_value(name, v, "a file name");
    o.wav_path = v;
  } else if (name == "wav-rate") {
    // Noted apart from the rate, because a typed 48000 looks the same as the default when
    // check_combinations asks whether the option was used.
    o.wav_rate_given = true;
    if (v == "chip") {
      o.wav_rate_hz = std::nullopt;
    } else if (const auto hz = parse_number<int>(v); hz && *hz >= 8'000 && *hz <= 192'000) {
      o.wav_rate_hz = *hz;
    } else {
      return bad_value(name, v, "chip or a rate in Hz from 8000 to 192000");
    }
  } else if (name == "quiet") {
    o.quiet = true;
  } else if (name == "inspect-at" || name == "state-at") {
    const auto n = parse_number<uint64_t>(v);
    // Tests the optional and not the number, so frame 0 is accepted.
    if (!n) return bad_value(name, v, "a frame number");
    (name == "inspect-at" ? o.inspect_at_frame : o.state_at_frame) = *n;
  } else if (name == "inspect-out" || name == "state-out") {
    if (v.empty()) return bad_value(name, v, "a file name");
    (name == "inspect-out" ? o.inspect_out : o.state_out) = v;
  }
  return std::nullopt;
}

// The window.
std::optional<std::string> parse_window_option(std::string_view name, const std::string& v, Options& o) {
  if (name == "scale") {
    if (v == "sharp") {
      o.scale = Scaling::sharp;
    } else if (v == "nearest") {
      o.scale = Scaling::nearest;
    } else if (v == "integer") {
      o.scale = Scaling::integer;
    } else {
      return bad_value(name, v, "sharp, nearest or integer");
    }
  } else if (name == "aspect") {
    if (v == "4:3") {
      o.aspect = Aspect::four_three;
    } else if (v == "square") {
      o.aspect = Aspect::square;
    } else {
      return bad_value(name, v, "4:3 or square");
    }
  } else if (name == "fullscreen") {
    o.fullscreen = true;
  } else if (name == "screenshot-dir") {
    if (v.empty()) return bad_value(name, v, "a directory");
    o.screenshot_dir = v;
  } else if (name == "pacing-stats") {
    o.pacing_stats = true;
  }
  return std::nullopt;
}

// The video file.
std::optional<std::string> parse_video_option(std::string_view name, const std::string& v, Options& o) {
  if (name == "video") {
    if (v.empty()) return bad_value(name, v, "a file name");
    o.video_path = v;
  } else if (name == "video-size") {
    // Without an 'x' the width is parsed from the whole string and the height stays empty, which
    // is refused below. The npos test matters: npos + 1 wraps to 0, and "640" would be read as the
    // height too.
    const std::size_t x = v.find('x');
    const auto w = parse_number<int>(std::string_view(v).substr(0, x));
    const auto h =
        x == std::string::npos ? std::nullopt : parse_number<int>(std::string_view(v).substr(x + 1));
    constexpr int k_most = 16;  // 5120x3200
    // Width and height are checked separately, so their factors may differ: 1600x1200 is 5 times
    // 320 by 6 times 200. Zero and negative multiples leave no remainder either, hence the sign
    // tests.
    if (!w || !h || *w <= 0 || *h <= 0 || *w % 320 != 0 || *h % 200 != 0 || *w > 320 * k_most ||
        *h > 200 * k_most)
      return bad_value(
          name, v, "WIDTHxHEIGHT in whole multiples of 320x200 (such as 1600x1200 or 640x400), 16 at most");
    o.video_width = *w;
    o.video_height = *h;
  } else if (name == "video-rate") {
    // nullopt is both the default and the meaning of "native"; this flag tells the two apart.
    o.video_rate_given = true;
    if (v == "native") {
      o.video_rate_hz = std::nullopt;
    } else if (const auto hz = parse_number<int>(v); hz && *hz >= 1 && *hz <= 120) {
      o.video_rate_hz = *hz;
    } else {
      return bad_value(name, v, "native or frames per second from 1 to 120 (such as 60, 50 or 30)");
    }
  } else if (name == "video-crf") {
    if (const auto crf = parse_number<int>(v); crf && *crf >= 0 && *crf <= 51) {
      o.video_crf = *crf;
    } else {
      return bad_value(name, v, "a quality from 0 (lossless) to 51");
    }
  } else if (name == "chapters") {
    if (v.empty()) return bad_value(name, v, "a file name");
    o.chapters_path = v;
  }
  return std::nullopt;
}

// Judges by the extension alone, in either case, so "show.MKV" counts. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF.
bool is_mkv(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mkv";
}

// The options that only go with others; an error line, or nullopt.
std::optional<std::string> check_combinations(std::span<const std::string_view> args, const Options& o) {
  if (o.wav_path && !o.headless) return "--wav writes the sound of a headless run: add --headless";
  const bool mkv = o.video_path && is_mkv(*o.video_path);
  if (o.wav_rate_given && !o.wav_path && !mkv) return "--wav-rate needs --wav FILE or a .mkv --video";
  if (o.video_path && !o.headless) return "--video writes the video of a headless run: add --headless";
  // Searches the raw arguments, since fields with defaults, such as the video size or the scaling,
  // do not show whether the option was typed. The '=' is part of the comparison so that "--video"
  // would not match "--video-size=640x400".
  const auto given = [&](std::string_view option) {
    for (const std::string_view arg : args)
      if (arg == option || arg.substr(0, option.size() + 1) == std::string(option) + "=") return true;
    return false;
  };
  for (const std::string_view option : {"--video-size", "--video-rate", "--video-crf", "--chapters"})
    if (given(option) && !o.video_path) return std::string(option) + " needs --video FILE";
  if (mkv && given("--video-size")) return "--video-size is for a .mp4: a .mkv keeps the native 320x200";
  if (mkv && given("--video-crf")) return "--video-crf is for a .mp4: a .mkv is lossless";
  // True when exactly one of the two was given; both or neither is fine.
  if (o.inspect_at_frame.has_value() != o.inspect_out.has_value())
    return "--inspect-at FRAME and --inspect-out FILE.png go together";
  if (o.state_at_frame.has_value() != o.state_out.has_value())
    return "--state-at FRAME and --state-out FILE.json go together";
  // The pairs are known to be complete here, so testing the frame numbers covers the output files
  // as well.
  if ((o.inspect_at_frame || o.state_at_frame) && !o.headless)
    return "--inspect-at and --state-at write from a headless run: add --headless (the window's I key shows "
           "it live)";
  // Taken silently, they would do nothing.
  if (o.headless)
    for (const std::string_view option :
         {"--scale", "--aspect", "--fullscreen", "--screenshot-dir", "--pacing-stats"})
      if (given(option))
        return std::string(option) +
               " is for the window, which a --headless run has not: leave one of them out";
  return std::nullopt;
}

}  // namespace

ParsedOptions parse_options(std::span<const std::string_view> args) {
  ParsedOptions r;
  // Returns a copy of the result with the error set; its options hold whatever was parsed before
  // the problem.
  const auto fail = [&](std::string line) {
    r.action = ParsedOptions::Action::error;
    r.error = std::move(line);
    return r;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A bare "--" is too short and is refused like any other stray argument. "-h" is the one short
    // form, so it is looked for here.
    if (arg.size() < 3 || arg.substr(0, 2) != "--") {
      if (arg == "-h") return ParsedOptions{.action = ParsedOptions::Action::help};
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
    std::string_view name = arg.substr(2);
    std::optional<std::string_view> value;
    // Splits at the first '=', so "--data=a=b" has the value "a=b". "--data=" has an empty value,
    // which still counts as given: the next argument is not consumed, and the parser refuses the
    // empty name.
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
      // Advancing i here keeps the loop from reading the value again as an argument of its own.
      value = args[++i];
    }
    if (!spec->takes_value && value) return fail("option '--" + std::string(name) + "' takes no value");
    // Help and version end the parse at once with a fresh result, so later arguments are not
    // checked, while an earlier mistake has already been reported.
    if (name == "help") return ParsedOptions{.action = ParsedOptions::Action::help};
    if (name == "version") return ParsedOptions{.action = ParsedOptions::Action::version};
    // Options without a value pass an empty string, which their branches do not read.
    const std::string v(value.value_or(""));
    for (const auto parse :
         {parse_show_option, parse_capture_option, parse_window_option, parse_video_option})
      if (const std::optional<std::string> problem = parse(name, v, r.options)) return fail(*problem);
  }
  // Waits for the end of the loop because "--wav a.wav --headless" is valid although --headless
  // comes second.
  if (const std::optional<std::string> problem = check_combinations(args, r.options)) return fail(*problem);
  return r;
}

}  // namespace zorvante
