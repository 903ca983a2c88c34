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

#include "platform/machine.h"
#include "program/program.h"
#include "session/controls.h"
#include "session/frame_script.h"
#include "session/start_at.h"
#include "session/stereo_resampler.h"
#include "session/timeline.h"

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
// The exit status of a run that a stop request (SIGINT, SIGTERM, a closed page) ended.
inline constexpr int k_status_interrupted = 130;

// A stretch of frames shown one after another: the run's first (from its start, or start_at), then one from
// each seek.
struct Showing {
  uint64_t first_frame = 0;    // its first frame's number in the show
  std::size_t first_hash = 0;  // where its frames begin in frame_hashes()
  int64_t first_sample = 0;    // the chip sample its sound begins with (sound_start_sample())
};

class Session {
 public:
  // A shown frame: its number in the show (frame 0 is the first Mode X frame) and the refresh.
  using FrameSink = std::function<void(uint64_t number, const VgaFrame& frame)>;
  // Stereo 16-bit samples at `rate_hz`; sample k lies k / rate after frame 0.
  using SoundSink = std::function<void(std::span<const int16_t> stereo, int rate_hz)>;

  explicit Session(const SessionConfig& config);
  ~Session();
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
  // the first-frame callback, which is where such a sink learns where the shown sound begins. After a seek it
  // gets what a plain sink gets, nothing of the unseen part: a consumer that seeks and needs the resampled
  // stream exact takes add_resampled_sound_sink.
  void add_sound_sink_from_frame_zero(SoundSink sink);
  // The front end's own turn at every shown frame, after the sinks: read input, pace, present.
  void set_on_shown(FrameSink on_shown);
  // The chip's sound resampled to `rate_hz` by a resampler the session owns: fed from frame 0 on, the unseen
  // part of a start or a seek included, and kept at every step start with the machine, so what the sink gets
  // is exactly the stream of one run resampled from frame 0, from the output frame at the showing's first
  // frame on (resampled_start_frame). The run's end flushes the resampler's tail to the sink. Returns the
  // sink's index. Add it before frame 0 (before the run, or from the key source, once the answer to the
  // question says what the sound goes to); one added later goes on as it is at a seek back before it.
  using ResampledSink = std::function<void(std::span<const int16_t> stereo)>;
  std::size_t add_resampled_sound_sink(int rate_hz, ResampledSink sink);
  // The index, in the whole run's resampled stream from frame 0, of the first output frame the sink got in
  // the current showing: the output frame nearest to the showing's first frame.
  int64_t resampled_start_frame(std::size_t sink) const { return resampled_[sink].first_kept; }
  // Called at the first frame shown after a seek, before any sink sees it (on_first_frame is called once, at
  // the first showing). The sound sinks' stream begins anew there: from it on, sink sample k is chip sample
  // sound_start_sample() + k of the whole run, as the run from the start has it.
  void set_on_seek(std::function<void(const VgaFrame& frame)> on_seek);

  // Keys from a live front end, at the refresh the machine is at (key_script() has the timing rule).
  KeyScript& key_script() { return script_; }
  // The refresh the machine scanned out last (what KeyScript counts in).
  uint64_t refresh() const { return refresh_; }

  // Runs the show to its end (the frames carry their pictures when a frame sink, an on_shown or
  // keep_frame_hashes is set by then); returns its exit status, or k_status_interrupted after a stop request.
  // The sound is flushed to the sinks before it returns. Called again after a request_seek, it goes on from
  // the seek's target; called again without one after the end, it returns the end's status at once.
  int run();

  // Seeking: the next frame shown is the first frame of step `target.step` or later that is frame
  // `target.frame` or later, and from it on every frame and every chip sample (and every resampled one) are
  // exactly those of a run of the same show from the start. Call it from the thread that runs the session:
  // from a front end's turn (on_shown, a sink) while run() runs, or between runs. A request inside a turn
  // takes effect when the turn returns: the show unwinds to run(), which puts back the snapshot of the
  // latest step start at or before the target (or, for a target ahead, simply goes on) and runs unseen up
  // to the target, without pictures, sinks or hashes, and shows from there. Between runs, the next run()
  // does the same (after the end of the show, too; before the first run it is a start_at). A target past the
  // show's end ends the run unseen, as the show ends. A later request replaces one not yet taken.
  void request_seek(StartAt target);
  void request_seek(uint64_t frame) { request_seek(StartAt{k_startup_step, frame}); }
  bool seek_pending() const { return pending_seek_.has_value(); }
  // The run's length and every step's first frame, known at once, for a timeline: from the frame in whose
  // turn it is asked, the show runs on unseen to its end (keeping every step start), and then seeks back, so
  // the next frame shown is the one after that frame, as it would be without the survey. That frame begins
  // a new showing (on_seek is called), and nothing the survey passes over is printed on the console. Asked
  // before the first frame, it is taken in the first frame's turn; once a pass has come to the program's end
  // (end_frame()) there is nothing to survey. A seek asked for in the same turn is where the survey returns.
  void request_survey();

  // Async-signal-safe: the run ends at the next refresh with k_status_interrupted, through the same finish as
  // any other end, so every sink still completes what it has.
  void request_stop() { stop_requested_.store(true, std::memory_order_relaxed); }
  bool stop_requested() const { return stop_requested_.load(std::memory_order_relaxed); }

  // Whether the first frame was shown.
  bool started() const { return ever_shown_; }
  // Frames the sinks saw so far in the current showing (0 during a seek's unseen part).
  uint64_t frames_shown() const { return showing_ ? counter_.counted() - *first_shown_frame_ : 0; }
  // The number of the current showing's first frame in the whole show (0 unless the run started later or
  // seeked; nullopt before it and during a seek's unseen part).
  std::optional<uint64_t> first_shown_frame() const { return first_shown_frame_; }
  // Virtual time from the current showing's first frame to now (0 before it): the length of its sound.
  int64_t run_length_ns() const;
  int64_t first_frame_ns() const { return first_frame_ns_; }
  MusicPosition music_position() const;
  // The hash of every shown frame, in the order shown (with keep_frame_hashes): entry i is frame
  // first_shown_frame() + i while the run has not seeked; each showing's frames follow the one before
  // (showings() says where each begins).
  const std::vector<uint64_t>& frame_hashes() const { return hashes_; }
  const std::vector<Showing>& showings() const { return showings_; }
  // The chip's output samples (stereo pairs, counted from power-on) before the first one the sound sinks got
  // in the current showing: sink sample k since then is chip sample sound_start_sample() + k in every run of
  // the same show.
  int64_t sound_start_sample() const { return sound_start_sample_; }
  // The frames the show had (its last frame's number + 1) in the latest pass that came to the program's
  // end: the whole show, or up to where ESC ended it.
  std::optional<uint64_t> end_frame() const { return end_frame_; }
  // The step starts kept for seeking (one per step the run has passed, in order) and the bytes they hold,
  // blocks shared between them counted once.
  int snapshots_held() const { return int(snapshots_.size()); }
  std::size_t snapshot_bytes() const;

  // Where the show is, also in the unseen part. The step running now (1..13; 0 before startup), whose frames
  // are on screen.
  int current_step() const { return current_step_; }
  // The first frame counted after step `step` began, once that frame has come: a step without frames of its
  // own (the change of music, in both modes) shares it with the next step.
  std::optional<uint64_t> step_first_frame(int step) const;
  // Where frame `frame` (one the run has counted) stands, for the viewer's controls: its step (the last one
  // begun by then), that step's first frame and the step before it that has frames of its own.
  ShowPosition position_of(uint64_t frame) const;
  // The timeline of the whole show, once its length and every step's start are known (end_frame(), as after a
  // survey): the steps with frames of their own and where each begins (the change of music shares the
  // tunnel's first frame and has no mark of its own).
  std::optional<Timeline> timeline() const;
  // The key the sound-setup question was answered with (the configured one, or the key source's last).
  std::optional<uint16_t> sound_answer() const { return sound_answer_; }

 private:
  struct Snapshot;
  struct Resampled {
    StereoResampler resampler;
    ResampledSink sink;
    int64_t first_kept = 0;  // resampled_start_frame
    std::vector<int16_t> out;
  };
  void on_step_begin(int step);
  void take_snapshot(int step);
  // The latest snapshot at or before `target`'s frame (nullptr with none).
  const Snapshot* snapshot_for(StartAt target) const;
  // The target's frame, once the run knows where its step begins.
  std::optional<uint64_t> target_frame(StartAt target) const;
  // A pending seek at a refresh: goes on unseen when that is the shortest way, or unwinds to run().
  void take_seek();
  // Puts the snapshot for the pending seek back and returns the step the show goes on from.
  int prepare_seek();
  void end_showing(StartAt next);
  void hand_on_resampled(Resampled& r);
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

  // Seeking.
  std::vector<std::unique_ptr<Snapshot>> snapshots_;  // snapshot i: the start of step i + 1
  std::optional<StartAt> pending_seek_;
  StartAt show_from_;  // where the next showing begins
  bool showing_ = false;
  bool ever_shown_ = false;
  std::optional<int> ended_status_;  // the program has ended, with this status
  std::vector<Showing> showings_;
  std::function<void(const VgaFrame&)> on_seek_;
  std::vector<Resampled> resampled_;
  std::optional<uint64_t> end_frame_;
  // The survey: asked for before the first frame; running to the end; where it returns to.
  bool survey_at_first_frame_ = false;
  bool surveying_ = false;
  StartAt survey_back_;
  // Console bytes printed along the show's own timeline, and the most ever handed on: a stretch the show runs
  // again after a seek does not print again.
  uint64_t console_bytes_ = 0;
  uint64_t console_printed_ = 0;
};

}  // namespace zorvante
