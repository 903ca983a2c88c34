#include "host/capture/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "host/system/output_file.h"

namespace zorvante {

namespace {

constexpr std::size_t k_queue_limit = 32;

}  // namespace

void frame_to_image(const VgaFrame& frame, IndexedImage& image) {
  copy_picture(frame, image.pixels);
  image.palette = palette_8bit(frame.dac);
}

std::string frame_file_name(uint64_t number) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "frame_%06llu.png", static_cast<unsigned long long>(number));
  return name.data();
}

// Whole or not at all: under a temporary name beside it, renamed once written (a full disk leaves no half
// PNG).
std::optional<std::string> write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return write_whole_file(path, bytes);
}

std::optional<std::string> write_indexed_png(const std::filesystem::path& path, const IndexedImage& image) {
  return write_file(path, encode_indexed_png(image.pixels, image.palette));
}

std::optional<std::string> write_scaled_png(const std::filesystem::path& path, const IndexedImage& image,
                                            int kx, int ky) {
  return write_file(path, encode_indexed_png(image.pixels, image.palette, kx, ky));
}

PngWriterPool::PngWriterPool(std::filesystem::path dir, unsigned threads) : dir_(std::move(dir)) {
  for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { work(); });
}

PngWriterPool::~PngWriterPool() {
  finish();
}

void PngWriterPool::submit(uint64_t number, const VgaFrame& frame) {
  std::unique_lock lock(mutex_);
  has_room_.wait(lock, [this] { return queue_.size() < k_queue_limit; });
  if (error_) return;  // after a failure nothing more is written
  Job job;
  if (!free_jobs_.empty()) {
    job = std::move(free_jobs_.back());
    free_jobs_.pop_back();
  }
  lock.unlock();
  if (!job.image) job.image = std::make_unique<IndexedImage>();
  job.number = number;
  frame_to_image(frame, *job.image);
  // A frame equal to the one before gets that frame's file bytes, encoded once: the same bytes, as the
  // encoder is deterministic.
  if (last_image_ && job.image->pixels == last_image_->pixels && job.image->palette == last_image_->palette) {
    job.encoded = last_encoded_;
    job.encode = false;
  } else {
    if (!last_image_) last_image_ = std::make_unique<IndexedImage>();
    *last_image_ = *job.image;
    job.promise = std::make_shared<std::promise<std::shared_ptr<const std::vector<uint8_t>>>>();
    job.encoded = job.promise->get_future().share();
    last_encoded_ = job.encoded;
    job.encode = true;
  }
  lock.lock();
  queue_.push_back(std::move(job));
  has_work_.notify_one();
}

void PngWriterPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    has_work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    has_room_.notify_one();
    lock.unlock();
    std::optional<std::string> failure;
    try {
      // A repeated frame's original was queued first, so another worker already has it: waiting cannot
      // deadlock.
      if (job.encode)
        job.promise->set_value(std::make_shared<const std::vector<uint8_t>>(
            encode_indexed_png(job.image->pixels, job.image->palette)));
      failure = write_file(dir_ / frame_file_name(job.number), *job.encoded.get());
    } catch (const std::bad_alloc&) {
      if (job.encode) job.promise->set_exception(std::current_exception());
      failure = frame_file_name(job.number) + ": out of memory";
    }
    job.promise.reset();
    job.encoded = {};
    lock.lock();
    // The workers finish out of order: the failure named is that of the first frame that failed, so every
    // frame before it is whole on disk.
    if (failure && (!error_ || job.number < error_frame_)) {
      error_ = std::move(failure);
      error_frame_ = job.number;
    }
    if (!failure) ++written_;
    free_jobs_.push_back(std::move(job));
    has_room_.notify_all();
  }
}

std::optional<std::string> PngWriterPool::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_work_.notify_all();
  for (std::thread& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
  std::lock_guard lock(mutex_);
  return error_;
}

uint64_t PngWriterPool::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

}  // namespace zorvante
