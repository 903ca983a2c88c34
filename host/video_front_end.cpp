#include "host/video_front_end.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "host/capture/video_writer.h"
#include "session/show_step_names.h"
#include "session/start_at.h"

#ifndef ZORVANTE_RELEASE_DATE
#define ZORVANTE_RELEASE_DATE "unknown"
#endif

namespace zorvante {

namespace {

// A .mp4 is the file to share: sites and screens take 60 frames a second, not the VGA's 70.086.
constexpr int k_mp4_default_rate_hz = 60;

// --chapters FILE: the video's chapters as text, written under FILE.part and given its name once complete.
class ChapterFile {
 public:
  // Null, and `error`, when the file cannot be made.
  static std::unique_ptr<ChapterFile> open(const std::filesystem::path& path, std::string& error) {
    const std::filesystem::path part = path.string() + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) {
      error = path.string() + ": cannot create the chapters: " + std::strerror(errno);
      return nullptr;
    }
    return std::unique_ptr<ChapterFile>(new ChapterFile(path, part, file));
  }
  ~ChapterFile() { abandon(); }
  ChapterFile(const ChapterFile&) = delete;
  ChapterFile& operator=(const ChapterFile&) = delete;

  std::optional<std::string> finish(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    const int error = written ? 0 : errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (written && closed) std::filesystem::rename(part_, path_, ec);
    if (written && closed && !ec) return std::nullopt;
    abandon();
    return path_.string() + ": cannot write the chapters: " +
           (ec ? ec.message() : std::string(std::strerror(error ? error : EIO)));
  }
  void abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(part_, ec);
  }

 private:
  ChapterFile(std::filesystem::path path, std::filesystem::path part, std::FILE* file)
      : path_(std::move(path)), part_(std::move(part)), file_(file) {}
  std::filesystem::path path_, part_;
  std::FILE* file_;
};

// The video file as a capture: the same frames and samples as the PNG and WAV files, a chapter for each
// stretch of frames of one show step.
class VideoFile final : public Capture {
 public:
  VideoFile(std::unique_ptr<VideoWriter> video, std::unique_ptr<ChapterFile> chapters)
      : video_(std::move(video)), chapters_(std::move(chapters)) {}
  void wire(Session& run) override {
    run.add_frame_sink([this, &run](uint64_t number, const VgaFrame& frame) {
      // A frame counted after a step began is that step's: the file's first frame begins the chapter of the
      // step on screen, and each later step with frames of its own begins one at its first (the change of
      // music has none, its first frame is the tunnel's).
      if (const int step = run.current_step(); step != chapter_step_) {
        chapter_step_ = step;
        video_->begin_chapter(std::string(show_step_name(step)));
      }
      video_->on_frame(number, frame);
    });
    // From frame 0, as the WAV, so a run started at a later step has the very sound of the run from the
    // start.
    run.add_sound_sink_from_frame_zero(
        [this](std::span<const int16_t> stereo, int rate_hz) { video_->on_samples(stereo, rate_hz); });
  }
  void begin_showing() override { video_->begin_sound_here(); }
  std::optional<std::string> finish(const Session& last) override {
    // A run that never showed a frame leaves no file; one that stopped early leaves what it showed.
    if (!last.started()) {
      video_->abandon();
      if (chapters_) chapters_->abandon();
      return std::nullopt;
    }
    if (const auto failure = video_->finish(last.run_length_ns())) {
      if (chapters_) chapters_->abandon();
      return "cannot write the video: " + *failure;
    }
    if (chapters_) return chapters_->finish(chapter_list_text(video_->chapters()));
    return std::nullopt;
  }

 private:
  std::unique_ptr<VideoWriter> video_;
  std::unique_ptr<ChapterFile> chapters_;
  int chapter_step_ = 0;
};

// What the file says about itself: the show, its makers, the program's release and the program that wrote
// it, and where a later start began.
std::vector<VideoTag> video_tags(const Options& options) {
  std::string encoder = version_text();
  if (!encoder.empty() && encoder.back() == '\n') encoder.pop_back();
  std::string description =
      "A native re-creation of a 1990s DOS demo: thirteen show steps of VGA Mode X effects while MOD music "
      "plays on an emulated sound card.";
  if (options.start_at.frame > 0) {
    description += " From frame " + std::to_string(options.start_at.frame) + " (" +
                   frame_time_text(options.start_at.frame) + ") on.";
  } else if (options.start_at.step > k_startup_step) {
    description += " From step " + std::to_string(options.start_at.step) + " (" +
                   std::string(show_step_name(options.start_at.step)) + ") on.";
  }
  return {{"title", "Zorvante"},
          {"artist", "The Zorvante Developers"},
          {"date", ZORVANTE_RELEASE_DATE},
          {"description", description},
          {"encoder", encoder}};
}

}  // namespace

bool VideoFrontEnd::open_video(Session& run) {
  std::string why;
  std::string ignored;
  const bool mp4 = video_kind(*options_.video_path, ignored) == VideoKind::mp4;
  std::unique_ptr<VideoWriter> video = VideoWriter::open(
      VideoSettings{.path = *options_.video_path,
                    .width = options_.video_width,
                    .height = options_.video_height,
                    .crf = options_.video_crf,
                    .rate_hz = options_.video_rate_given ? options_.video_rate_hz
                               : mp4                     ? std::optional<int>(k_mp4_default_rate_hz)
                                                         : std::nullopt,
                    .sound_rate_hz = options_.wav_rate_given ? options_.wav_rate_hz : std::nullopt,
                    .chip_rate_hz = chip_rate_hz(run),
                    .tags = video_tags(options_)},
      why);
  if (!video) return add_capture(nullptr, why);
  std::unique_ptr<ChapterFile> chapters;
  if (options_.chapters_path) {
    chapters = ChapterFile::open(*options_.chapters_path, why);
    if (!chapters) {
      video->abandon();
      return add_capture(nullptr, why);
    }
  }
  // A file that cannot be written ends the run rather than emulating on for nothing.
  video->set_on_failure([&run] { run.request_stop(); });
  return add_capture(std::make_unique<VideoFile>(std::move(video), std::move(chapters)), why);
}

}  // namespace zorvante
