#pragma once
// One run of the show as every front end drives it: the machine and the program over it, the shown frames
// numbered, scripted and live keys delivered at refreshes, ESC at a chosen frame, frame hashes, the capture
// sinks that take every shown frame and every sample, and a stop that a signal handler may request. A front
// end adds what it presents and how it paces (a window, a video file, a browser canvas) and nothing else.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "program/program.h"
#include "platform/machine.h"
#include "session/frame_script.h"

namespace zorvante {

struct SessionConfig {
  // The file the program opens as its own (the DOS name ZORVANTE.EXE is mapped to it).
  std::filesystem::path data = k_program_file_name;
  // The file's bytes as the front end already read and checked them (read_program_file); null: the program
  // reads `data` when it opens its file.
  Dos::FileBytes data_bytes;
  // Where the emulated card sits; nullopt: no card.
  std::optional<uint16_t> gus_base = 0x220;
  // The key typed at the sound-setup prompt instead of asking (a BIOS key word); nullopt: the key source
  // asks.
  std::optional<uint16_t> sound_key;
  // ESC pressed at this shown frame.
  std::optional<uint64_t> esc_at_frame;
  // Keep the hash of every shown frame (frame_hashes()).
  bool keep_frame_hashes = false;
  // Where the show starts to be seen: at the first frame of step `start_at_step` (1..13, k_show_step_names)
  // or at frame `start_at_frame`, whichever comes later. Everything before runs unseen and unpaced, the music
  // included: no sink, no hash and no front-end turn sees it, so from there on every frame and sample equals
  // the run's from the start. Frames keep their numbers in the whole show (and --esc-at-frame counts so too).
  int start_at_step = k_startup_step;
  uint64_t start_at_frame = 0;
};

// Where the music is, for a front end's info line.
struct MusicPosition {
  bool playing = false;  // a module plays (not silent mode, between start and stop)
  int order = 0;         // the order entry of the pattern playing
  int row = -1;          // the row playing in it (-1 before the first)
  int speed = 0;         // ticks per row
  int bpm = 0;           // the tempo: 125 at 50 ticks a second
  int voices_sounding = 0;
};

// The exit status of a run that a stop request (SIGINT, SIGTERM, a closed page) ended.
inline constexpr int k_status_interrupted = 130;

class Session {
 public:
  // A shown frame: its number in the show (frame 0 is the first Mode X frame) and the refresh.
  using FrameSink = std::function<void(uint64_t number, const VgaFrame& frame)>;
  // Stereo 16-bit samples at `rate_hz`; sample k lies k / rate after frame 0.
  using SoundSink = std::function<void(std::span<const int16_t> stereo, int rate_hz)>;

  explicit Session(const SessionConfig& config);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Machine& machine() { return *machine_; }
  Program& program() { return *program_; }
  const SessionConfig& config() const { return config_; }

  // Every byte the DOS console prints (code page 437). The 80x25 screen is machine().console().
  void set_console_output(std::function<void(uint8_t)> out);
  // Asked for the prompt's key when no --sound answer was given; may throw ProgramTerminated to end the run.
  void set_key_source(std::function<uint16_t()> source);

  // Called once, at the first shown frame (frame 0 unless the run starts later), before any sink sees it: the
  // moment a front end opens its window or device. The frame has its picture only when a frame sink, an
  // on_shown or keep_frame_hashes asks for pictures.
  void set_on_first_frame(std::function<void(const VgaFrame& frame)> on_first_frame);
  // Capture sinks, in the order added: every shown frame, every sample from the first shown frame on.
  void add_frame_sink(FrameSink sink);
  void add_sound_sink(SoundSink sink);
  // A sound sink that takes the unseen sound too, from frame 0 on: for a resampler that must run over it to
  // put out exactly the samples of the run from the start. Before its first shown sample the session calls
  // the first-frame callback, which is where such a sink learns where the shown sound begins.
  void add_sound_sink_from_frame_zero(SoundSink sink);
  // The front end's own turn at every shown frame, after the sinks: read input, pace, present.
  void set_on_shown(FrameSink on_shown);

  // Keys from a live front end, at the refresh the machine is at (key_script() has the timing rule).
  KeyScript& key_script() { return script_; }
  // The refresh the machine scanned out last (what KeyScript counts in).
  uint64_t refresh() const { return refresh_; }

  // Runs the show to its end (the frames carry their pictures when a frame sink, an on_shown or
  // keep_frame_hashes is set by then); returns its exit status, or k_status_interrupted after a stop request.
  // The sound is flushed to the sinks before it returns.
  int run();

  // Async-signal-safe: the run ends at the next refresh with k_status_interrupted, through the same finish as
  // any other end, so every sink still completes what it has.
  void request_stop() { stop_requested_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_requested_.load(std::memory_order_relaxed); }

  // Whether the first frame was shown.
  bool started() const { return first_shown_frame_.has_value(); }
  // Frames the sinks saw so far.
  uint64_t frames_shown() const { return first_shown_frame_ ? counter_.counted() - *first_shown_frame_ : 0; }
  // The number of the first shown frame in the whole show (0 unless the run started later).
  std::optional<uint64_t> first_shown_frame() const { return first_shown_frame_; }
  // Virtual time from the first shown frame to now (0 before it): the length of the sound track.
  int64_t run_length_ns() const;
  int64_t first_frame_ns() const { return first_frame_ns_; }
  MusicPosition music_position() const;
  // The hash of every shown frame, in order (with keep_frame_hashes): entry i is frame first_shown_frame() + i.
  const std::vector<uint64_t>& frame_hashes() const { return hashes_; }
  // The chip's output samples (stereo pairs, counted from power-on) before the first one the sound sinks got:
  // sink sample k is chip sample sound_start_sample() + k in every run of the same show.
  int64_t sound_start_sample() const { return sound_start_sample_; }

  // Where the show is, also in the unseen part. The step running now (1..13; 0 before startup), whose frames
  // are on screen.
  int current_step() const { return current_step_; }
  // The first frame counted after step `step` began, once that frame has come: a step without frames of its
  // own (the change of music, in both modes) shares it with the next step.
  std::optional<uint64_t> step_first_frame(int step) const;
  // The key the sound-setup question was answered with (the configured one, or the key source's last).
  std::optional<uint16_t> sound_answer() const { return sound_answer_; }

  // The step keys, shared by every front end. Page Down: the step after the one on screen (nullopt on the
  // last). Page Up at frame `frame`: the start of the step on screen, or within its first second the start of
  // the step before it that has frames of its own.
  std::optional<int> next_step() const;
  int step_back(uint64_t frame) const;
  static constexpr uint64_t k_step_back_frames = 70;  // one second of refreshes
  // The configuration of a new run of the same show (data file, card, answer to the question, scripted ESC,
  // hashes) that starts at step `step` and frame `frame`. Built and run from the start, it reaches that point
  // in a fraction of the time the show takes to watch.
  SessionConfig restart_config(int step, uint64_t frame = 0) const;

 private:
  void on_refresh(const VgaFrame& frame);
  void begin_showing(uint64_t number, const VgaFrame& frame);
  void attach_sound();
  // Whether the next refresh is (or may be) shown: it then needs its picture, if anyone looks at pictures.
  void update_frame_detail();

  SessionConfig config_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Program> program_;
  FrameCounter counter_;
  KeyScript script_;
  std::function<void(const VgaFrame&)> on_first_frame_;
  std::vector<FrameSink> frame_sinks_;
  std::vector<SoundSink> sound_sinks_;
  std::vector<SoundSink> lead_in_sound_sinks_;
  FrameSink on_shown_;
  std::vector<uint64_t> hashes_;
  uint64_t refresh_ = 0;
  int64_t first_frame_ns_ = 0;
  std::optional<uint64_t> first_shown_frame_;
  int64_t sound_start_sample_ = 0;
  int current_step_ = 0;
  std::array<std::optional<uint64_t>, k_last_step + 1> step_first_frame_{};  // by step number
  std::optional<uint16_t> sound_answer_;
  bool picture_wanted_ = false;
  std::optional<FrameDetail> frame_detail_;
  std::atomic<bool> stop_requested_{false};
};

}  // namespace zorvante
