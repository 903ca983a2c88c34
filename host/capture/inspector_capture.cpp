#include "host/capture/inspector_capture.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "session/inspector.h"
#include "session/inspector_view.h"

namespace zorvante {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::optional<std::string> write_text(const std::filesystem::path& path, const std::string& text) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return path.string() + ": " + std::strerror(errno);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
    return path.string() + ": " + std::strerror(errno);
  if (std::fclose(file.release()) != 0) return path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

class InspectorCapture final : public Capture {
 public:
  explicit InspectorCapture(InspectorCaptureConfig config) : config_(std::move(config)) {}

  void wire(Session& run) override {
    run.add_frame_sink([this, &run](uint64_t number, const VgaFrame& frame) { on_frame(run, number, frame); });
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
    const bool picture = config_.picture_frame == number && !picture_written_;
    const bool state = config_.state_frame == number && !state_written_;
    if (!picture && !state) return;
    const InspectorState inspected = inspect(run, number);
    if (picture) {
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
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return path.string() + ": " + std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return path.string() + ": out of memory";
  }
  std::vector<uint8_t> row(std::size_t(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return path.string() + ": cannot write the PNG data";
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // The picture's bytes lie red, green, blue, alpha in memory: the alpha is always opaque and goes.
    const auto* in = reinterpret_cast<const uint8_t*>(rgba + std::size_t(y) * std::size_t(width));
    for (int x = 0; x < width; ++x) std::memcpy(&row[std::size_t(x) * 3], in + 4 * x, 3);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return path.string() + ": " + std::strerror(errno);
  if (std::fclose(file.release()) != 0) return path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace zorvante
