/*
 * Saves the inspector's view of a chosen frame as a PNG, its state as JSON, or both, from a frame
 * sink called while the session stands at that frame. Each output is tried once, when its frame
 * number first comes by. The two written flags record the attempt rather than its success, and
 * failure_ carries a write error on to finish().
 */
#include "host/capture/inspector_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "session/inspector.h"
#include "session/inspector_view.h"
#include "session/png.h"

namespace zorvante {

namespace {

// Closes the file on the early returns, where an error is already being reported; its own result
// is dropped.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return path.string() + ": " + std::strerror(errno);
  // fwrite may only fill the stdio buffer, so the flush is needed to bring out an error such as a
  // full disk.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
    return path.string() + ": " + std::strerror(errno);
  // release() gives up ownership first, so the deleter does not close the file a second time.
  // Closing by hand lets its failure be reported.
  if (std::fclose(file.release()) != 0) return path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

class InspectorCapture final : public Capture {
 public:
  explicit InspectorCapture(InspectorCaptureConfig config) : config_(std::move(config)) {}

  void wire(Session& run) override {
    // The sink keeps `run` as well as the frame, since the inspector reads the session and its
    // machine.
    run.add_frame_sink(
        [this, &run](uint64_t number, const VgaFrame& frame) { on_frame(run, number, frame); });
  }

  std::optional<std::string> finish(const Session& /*last*/) override {
    if (failure_) return failure_;
    // A frame the run never showed (past its end, or before its start) is said, not left as a missing file.
    if (config_.picture_frame && !picture_written_)
      return config_.picture_path.string() + ": not written: the run showed no frame " +
             std::to_string(*config_.picture_frame);
    if (config_.state_frame && !state_written_)
      return config_.state_path.string() + ": not written: the run showed no frame " +
             std::to_string(*config_.state_frame);
    return std::nullopt;
  }

 private:
  void on_frame(Session& run, uint64_t number, const VgaFrame& frame) {
    // An empty optional equals no number, so an output that was not asked for is never matched.
    // The flag stops a restarted run that shows the same number again from replacing the file.
    const bool picture = config_.picture_frame == number && !picture_written_;
    const bool state = config_.state_frame == number && !state_written_;
    if (!picture && !state) return;
    // Taken once, so a picture and a state asked for at the same frame describe the same
    // inspection.
    const InspectorState inspected = inspect(run, number);
    if (picture) {
      // Set before the write: after a failure finish() then reports that failure, not a frame that
      // was never shown.
      picture_written_ = true;
      RgbaImage image;
      draw_inspector(inspected, frame, run.machine(), image);
      if (auto failure = write_rgba_png(config_.picture_path, image.width, image.height, image.pixels.data()))
        failure_ = failure;
    }
    if (state) {
      state_written_ = true;
      if (auto failure = write_text(config_.state_path, state_json(inspected))) failure_ = failure;
    }
  }

  InspectorCaptureConfig config_;
  bool picture_written_ = false;
  bool state_written_ = false;
  std::optional<std::string> failure_;
};

}  // namespace

std::unique_ptr<Capture> open_inspector_capture(const InspectorCaptureConfig& config) {
  if (!config.picture_frame && !config.state_frame) return nullptr;
  return std::make_unique<InspectorCapture>(config);
}

std::optional<std::string> write_rgba_png(const std::filesystem::path& path, int width, int height,
                                          const uint32_t* rgba) {
  // `rgba` must hold width * height pixels. Both factors are widened first, so the product is not
  // computed in int.
  const std::vector<uint8_t> png = encode_rgb_png(
      width, height, std::span<const uint32_t>(rgba, std::size_t(width) * std::size_t(height)));
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return path.string() + ": " + std::strerror(errno);
  if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() || std::fflush(file.get()) != 0)
    return path.string() + ": " + std::strerror(errno);
  if (std::fclose(file.release()) != 0) return path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace zorvante
