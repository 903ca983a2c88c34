#pragma once
// The command line of `zorvante`: a few conventional long options, each in --help.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "session/start_at.h"

namespace zorvante {

enum class Scaling : uint8_t {
  sharp,    // integer pre-scale with nearest neighbour, then a smooth last step to the window size
  nearest,  // nearest neighbour straight to the window size
  integer,  // whole multiples only: every source pixel k wide and round(1.2 k) tall
};

// How the picture's pixels are shown: on a 4:3 screen as the monitor of the time showed them (each of the
// 320x200 pixels 1.2 times as tall as wide), or square, as stored.
enum class Aspect : uint8_t { four_three, square };

struct Options {
  // The data file; nullopt: looked for in the current directory, beside the program, then in the installed
  // share folder (host/system/data_path.h).
  std::optional<std::filesystem::path> data;
  // The key typed at the sound-setup prompt instead of asking (a BIOS key word: scan code << 8 | character).
  std::optional<uint16_t> sound_key;
  // Where the emulated card sits; nullopt: no card.
  std::optional<uint16_t> gus_base = 0x220;
  bool headless = false;
  std::optional<std::filesystem::path> frames_dir;
  std::optional<std::filesystem::path> wav_path;
  std::optional<int> wav_rate_hz = 48'000;  // nullopt: the chip's own rate
  std::optional<uint64_t> esc_at_frame;
  // Where to list every shown frame's hash, one a line.
  std::optional<std::filesystem::path> frame_hashes_path;
  // The inspector at one shown frame of a headless run: its picture (--inspect-at, --inspect-out) and its
  // state as JSON (--state-at, --state-out).
  std::optional<uint64_t> inspect_at_frame;
  std::optional<std::filesystem::path> inspect_out;
  std::optional<uint64_t> state_at_frame;
  std::optional<std::filesystem::path> state_out;
  // Where the show starts to be seen (a step's first frame, or a frame); what comes before runs unseen.
  StartAt start_at;
  Scaling scale = Scaling::sharp;
  Aspect aspect = Aspect::four_three;
  bool fullscreen = false;
  // Where F12 writes its screenshots.
  std::filesystem::path screenshot_dir = ".";
  // Measure how evenly the window presents frames and report it at the end.
  bool pacing_stats = false;

  // The video file (--video) and how it is made.
  std::optional<std::filesystem::path> video_path;
  int video_width = 1600;  // a .mp4's picture: whole multiples of 320x200
  int video_height = 1200;
  std::optional<int> video_rate_hz;  // nullopt: every shown frame at the refresh rate
  bool video_rate_given = false;     // else a .mp4 at 60 frames a second, a .mkv at the refresh rate
  int video_crf = 18;
  std::optional<std::filesystem::path> chapters_path;  // the video's chapters as text, for uploads
  bool wav_rate_given = false;  // --wav-rate also sets a .mkv's sound rate (else the chip's own)
  bool quiet = false;           // no progress line

  // Not an option: the SHA-256 (64 lowercase hex digits) of the data file this build writes, which the
  // program compiles in. A data file that differs gets one notice line and still plays; nullopt: no
  // comparison (a test's own data file).
  std::optional<std::string> built_data_sha256;
};

struct ParsedOptions {
  enum class Action : uint8_t { run, help, version, error };
  Action action = Action::run;
  Options options;
  std::string error;  // one line, for Action::error
};

// Parses the arguments after the program name. Options take their value as --name=value or --name value.
ParsedOptions parse_options(std::span<const std::string_view> args);

std::string help_text();
std::string version_text();

// The BIOS key words the prompt understands.
inline constexpr uint16_t k_key_return = 0x1C0D;
inline constexpr uint16_t k_key_space = 0x3920;
// The key of digit d (0..9) on the main keyboard.
constexpr uint16_t digit_key(int d) {
  return uint16_t((d == 0 ? 0x0B : d + 1) << 8 | ('0' + d));
}

}  // namespace zorvante
