#pragma once
// Frames as indexed PNG files: the 320x200 picture (session/picture.h) with the 256 DAC colours scaled to 8
// bits as its palette, encoded by session/png.h as the page encodes its screenshot. Files are compressed and
// written on worker threads so a headless run is not held up by the compression; a frame equal to the one
// before is written with that frame's bytes, compressed once.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/vga.h"
#include "session/picture.h"
#include "session/png.h"

namespace zorvante {

struct IndexedImage {
  static constexpr int k_width = k_picture_width;
  static constexpr int k_height = k_picture_height;
  std::array<uint8_t, k_picture_pixels> pixels{};
  std::array<uint8_t, 768> palette{};  // 8-bit red, green, blue of entries 0..255
};

void frame_to_image(const VgaFrame& frame, IndexedImage& image);

// Writes `image` as an 8-bit indexed PNG; nullopt on success, else what went wrong.
std::optional<std::string> write_indexed_png(const std::filesystem::path& path, const IndexedImage& image);

// The image with every pixel kx wide and ky tall (still indexed, the same palette; 1 <= kx, ky <=
// k_largest_png_block).
std::optional<std::string> write_scaled_png(const std::filesystem::path& path, const IndexedImage& image,
                                            int kx, int ky);

// "frame_000042.png"
std::string frame_file_name(uint64_t number);

class PngWriterPool {
 public:
  PngWriterPool(std::filesystem::path dir, unsigned threads);
  ~PngWriterPool();
  PngWriterPool(const PngWriterPool&) = delete;
  PngWriterPool& operator=(const PngWriterPool&) = delete;

  // Queues frame `number` for writing; waits while the queue is full, so memory stays bounded.
  void submit(uint64_t number, const VgaFrame& frame);
  // Waits for every queued file; returns the failure of the first frame (by number) that failed, if any.
  std::optional<std::string> finish();
  uint64_t written() const;

 private:
  using Encoded = std::shared_future<std::shared_ptr<const std::vector<uint8_t>>>;
  struct Job {
    uint64_t number = 0;
    std::unique_ptr<IndexedImage> image;
    bool encode = true;  // false: a repeat of the frame before, whose bytes `encoded` will hold
    std::shared_ptr<std::promise<std::shared_ptr<const std::vector<uint8_t>>>> promise;
    Encoded encoded;
  };
  void work();

  std::filesystem::path dir_;
  mutable std::mutex mutex_;
  std::condition_variable has_work_;
  std::condition_variable has_room_;
  std::deque<Job> queue_;
  std::unique_ptr<IndexedImage> last_image_;  // the frame submitted last, and its file bytes to come
  Encoded last_encoded_;
  std::vector<Job> free_jobs_;
  bool stopping_ = false;
  uint64_t written_ = 0;
  std::optional<std::string> error_;  // the failure of frame error_frame_, the first that failed
  uint64_t error_frame_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace zorvante
