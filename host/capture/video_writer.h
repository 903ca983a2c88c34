#pragma once
// The show as one video file, written through FFmpeg's libraries while it runs: every shown frame and every
// sample from frame 0 on, from the same frame and sound sinks as the PNG and WAV capture.
//
// - `.mkv`, the lossless master: FFV1 at 320x200 with a 5:6 sample aspect (4:3 on screen), RGB exactly as the
//   PNG frames have it, and FLAC at the chip's rate (or the WAV's rate), sample for sample the WAV of that
//   rate. Written bit-exact: the same run gives the same file, byte for byte.
// - `.mp4`, the file to share: H.264 (x264, yuv420p) of the picture upscaled by whole multiples with nearest
//   neighbour (1600x1200 by default: square pixels), at the lowest level its size and rate need, and AAC at
//   48 kHz. At CRF 0 the picture is coded losslessly in RGB instead (x264's RGB encoder, High 4:4:4
//   Predictive), so it decodes to exactly the upscaled colours.
//
// Both carry the run's tags and a chapter for each stretch of frames of one show step, starting at the exact
// time of its first frame.
//
// Frames are timed from the virtual clock: frame n starts n refreshes of 800 x 449 dots at 25.175 MHz after
// frame 0 (time base 1,796 / 125,875 s), or, at a constant output rate, each output frame shows the frame on
// screen at its instant. The file is written under a temporary name and takes its own only when complete.
// Conversion and encoding run on worker threads, and one more thread writes the container.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/vga.h"

namespace zorvante {

enum class VideoKind : uint8_t { mkv, mp4 };

// A tag of the whole file: key as FFmpeg names it (title, artist, date, description, encoder), and its text.
struct VideoTag {
  std::string key;
  std::string value;
};

struct VideoSettings {
  std::filesystem::path path;
  // The picture of a .mp4: whole multiples of 320x200.
  int width = 1600;
  int height = 1200;
  // x264's constant rate factor for a .mp4 (0 lossless .. 51; lower is better and larger). 0 codes the
  // picture in RGB, lossless.
  int crf = 18;
  // Output frames per second; nullopt: every shown frame, at the refresh's own rate.
  std::optional<int> rate_hz;
  // The .mkv's sound rate; nullopt: the chip's own rate. A .mp4's sound is always 48 kHz.
  std::optional<int> sound_rate_hz;
  // The chip's rate at frame 0, or the rate of the silence a run without a card records.
  int chip_rate_hz = 44'100;
  std::vector<VideoTag> tags;
};

// What the file's extension asks for, or a line naming the supported ones.
std::optional<VideoKind> video_kind(const std::filesystem::path& path, std::string& error);

// The time from frame 0 to the start of shown frame n, as a fraction of a second: n * 1,796 / 125,875.
inline constexpr int64_t k_frame_seconds_num = 1'796;
inline constexpr int64_t k_frame_seconds_den = 125'875;

// The lowest H.264 level (10 x the level number: 31 for 3.1) whose frame size and macroblock rate take a
// picture of `width` x `height` at `rate_num` / `rate_den` frames a second (ITU-T H.264 table A-1; one
// reference frame, as the encoder is set up, always fits the level's picture buffer); 0 past level 6.2.
int h264_level(int width, int height, int64_t rate_num, int64_t rate_den);

// A chapter of the file: a stretch of frames of one show step.
struct VideoChapter {
  std::string title;
  // Where its first frame starts, in refreshes from the file's first frame: start * 1,796 / 125,875 s.
  int64_t start = 0;
};

// The chapters as video sites take them in a description: one a line, the start in whole seconds (rounded
// down, so a viewer who jumps there sees the step's first frame come) as M:SS, or H:MM:SS from an hour on,
// then a space and the title.
std::string chapter_list_text(std::span<const VideoChapter> chapters);

class VideoWriter {
 public:
  // Opens the encoders and the temporary file; nullptr and `error` (one line naming the file) on failure.
  static std::unique_ptr<VideoWriter> open(const VideoSettings& settings, std::string& error);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Called (from a worker thread) at the first failure, so the run can stop instead of emulating on for
  // nothing.
  void set_on_failure(std::function<void()> on_failure);

  // Shown frame `number` (0, 1, 2, ... in order).
  void on_frame(uint64_t number, const VgaFrame& frame);
  // The next shown frame begins a chapter named `title`, which lasts until the next one begins or the file
  // ends. The file's first frame should begin one.
  void begin_chapter(std::string title);
  // The chapters so far.
  const std::vector<VideoChapter>& chapters() const;
  // Stereo samples at `rate_hz` from frame 0 on.
  void on_samples(std::span<const int16_t> stereo, int rate_hz);
  // The sound track begins here: what the resampler puts out for the sound fed so far is left out. A run that
  // starts at a later step feeds the unseen sound too and calls this at its first shown frame, so the track
  // holds the very samples of the run from the start.
  void begin_sound_here();

  // Ends the file: the last frame stays on screen to `run_ns` after frame 0 at a constant rate; a run that
  // fed no sound gets `run_ns` of silence. Renames the file to its own name; nullopt on success, else the
  // reason, and the temporary file is removed.
  std::optional<std::string> finish(int64_t run_ns);
  // Ends without a file (the run never showed a frame, or failed elsewhere): removes the temporary file.
  void abandon();

  // Frames and sound written so far (output frames, samples at the file's sound rate).
  uint64_t frames_written() const;
  int64_t samples_written() const;
  int sound_rate_hz() const;

  struct State;

 private:
  explicit VideoWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace zorvante
