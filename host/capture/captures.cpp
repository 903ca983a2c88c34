/*
 * Turns the runs of a show into files: a text list of frame hashes, a directory of PNG pictures
 * and a WAV track, each behind the Capture interface. The open functions check the target and
 * return null with the reason in `error`; later write failures come back as the line from
 * finish(). Sound and pictures arrive through sinks that hold `this`, so those captures must
 * outlive the delivery of frames and samples. Hashes need no sink, as they are read from the
 * session when a run ends.
 */
#include "host/capture/captures.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "host/capture/png_writer.h"
#include "host/capture/wav_capture.h"
#include "host/system/output_file.h"
#include "session/frame_hash.h"

namespace zorvante {

namespace {

// Written whole at the finish, under a temporary name made when the capture opens.
class FrameHashes final : public Capture {
 public:
  FrameHashes(std::filesystem::path path, std::unique_ptr<WholeFile> file)
      : path_(std::move(path)), file_(std::move(file)) {}
  void wire(Session& /*run*/) override {}
  // Appends, so the hashes of a run before a restart stay ahead of those of the run after it.
  void end_run(const Session& run) override {
    hashes_.insert(hashes_.end(), run.frame_hashes().begin(), run.frame_hashes().end());
  }
  std::optional<std::string> finish(const Session& /*last*/) override {
    std::string text;
    // Room for 17 bytes a line, newline included: 1,000 hashes reserve 17,000 bytes up front.
    text.reserve(hashes_.size() * 17);
    for (const uint64_t hash : hashes_) text += frame_hash_text(hash) + '\n';
    std::optional<std::string> failure =
        file_->write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // The commit follows only a successful write, so a failed write keeps its own reason for the
    // returned line.
    if (!failure) failure = file_->commit();
    if (failure) return path_.string() + ": cannot write the frame hashes (" + *failure + ")";
    return std::nullopt;
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<WholeFile> file_;
  std::vector<uint64_t> hashes_;  // the frames every run showed so far
};

// The show runs on one core; the frames' compression takes the others, up to eight.
unsigned png_threads() {
  // The library may return 0 when the count is unknown. 0 and 1 both give one thread, 4 cores give
  // 3, and 16 give 15, which is cut to 8.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
}

class PngFrames final : public Capture {
 public:
  explicit PngFrames(const std::filesystem::path& dir) : pool_(dir, png_threads()) {}
  void wire(Session& run) override {
    // submit() blocks while the pool's queue is full, so slow compression holds the run back here.
    run.add_frame_sink([this](uint64_t number, const VgaFrame& frame) { pool_.submit(number, frame); });
  }
  std::optional<std::string> finish(const Session& /*last*/) override {
    // Joins the pool's workers, so no frame may be submitted after this.
    if (const auto failure = pool_.finish()) return "cannot write a frame: " + *failure;
    return std::nullopt;
  }

 private:
  PngWriterPool pool_;
};

class WavFile final : public Capture {
 public:
  WavFile(const std::filesystem::path& path, std::optional<int> rate_hz, int chip_rate_hz)
      : wav_(path, rate_hz, chip_rate_hz) {}
  const std::optional<std::string>& open_error() const { return wav_.open_error(); }
  void wire(Session& run) override {
    // From frame 0, so that a run started at a later step resamples what it does not keep too, and its file
    // holds the very samples of the run from the start.
    run.add_sound_sink_from_frame_zero(
        [this](std::span<const int16_t> stereo, int rate_hz) { wav_.on_samples(stereo, rate_hz); });
  }
  void begin_showing() override { wav_.begin_file_here(); }
  std::optional<std::string> finish(const Session& last) override {
    if (const auto failure = wav_.finish(last.run_length_ns())) return "cannot write the sound: " + *failure;
    return std::nullopt;
  }

 private:
  WavCapture wav_;
};

}  // namespace

std::unique_ptr<Capture> open_frame_hashes(const std::filesystem::path& path, std::string& error) {
  std::string why;
  std::unique_ptr<WholeFile> file = WholeFile::create(path, why);
  if (!file) {
    error = path.string() + ": cannot write the frame hashes (" + why + ")";
    return nullptr;
  }
  return std::make_unique<FrameHashes>(path, std::move(file));
}

std::unique_ptr<Capture> open_png_frames(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A directory that already exists is no error to create_directories, so a second capture into it
  // is accepted.
  if (ec || !std::filesystem::is_directory(dir)) {
    error = dir.string() + ": cannot make the frames directory" + (ec ? " (" + ec.message() + ")" : "");
    return nullptr;
  }
  return std::make_unique<PngFrames>(dir);
}

std::unique_ptr<Capture> open_wav_file(const std::filesystem::path& path, std::optional<int> rate_hz,
                                       int chip_rate_hz, std::string& error) {
  auto wav = std::make_unique<WavFile>(path, rate_hz, chip_rate_hz);
  if (wav->open_error()) {
    // Copied out because the text belongs to `wav`, which is destroyed on return.
    error = *wav->open_error();
    return nullptr;
  }
  return wav;
}

}  // namespace zorvante
