#include "host/capture/png_writer.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void frame_to_image(const VgaFrame& frame, IndexedImage& image) {
  copy_picture(frame, image.pixels);
  for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = dac_to_8bit(frame.dac[i]);
}

std::string frame_file_name(uint64_t number) {
  std::array<char, 32> name{};
  std::snprintf(name.data(), name.size(), "frame_%06llu.png", static_cast<unsigned long long>(number));
  return name.data();
}

namespace {

// Writes an indexed PNG of width x height whose row y `row_of(y, buffer)` fills.
template <typename RowOf>
std::optional<std::string> write_png_rows(const std::filesystem::path& path, int width, int height,
                                          const std::array<uint8_t, 768>& palette_8bit, RowOf row_of) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return path.string() + ": " + std::strerror(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return path.string() + ": out of memory";
  }
  std::vector<uint8_t> row(std::size_t(width), 0);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return path.string() + ": cannot write the PNG data";
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, Z_BEST_SPEED);
  // Indexed pixels gain nothing from row filters; skipping them is faster and smaller here.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  std::array<png_color, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {palette_8bit[3 * i], palette_8bit[3 * i + 1], palette_8bit[3 * i + 2]};
  png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row_of(y, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    return path.string() + ": " + std::strerror(errno);
  if (std::fclose(file.release()) != 0) return path.string() + ": " + std::strerror(errno);
  return std::nullopt;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
  put_u32(out, uint32_t(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32(out, uint32_t(libdeflate_crc32(0, out.data() + type_at, 4 + data.size())));
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::vector<uint8_t> encode_indexed_png(const IndexedImage& image) {
  // libdeflate's fastest level: about a fifth faster than zlib's and a tenth smaller on the show's frames.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor) throw std::bad_alloc();
  constexpr std::size_t k_row = IndexedImage::k_width;
  // Every row behind the filter byte 0 (none): indexed pixels gain nothing from row filters.
  std::vector<uint8_t> raw((k_row + 1) * IndexedImage::k_height);
  for (std::size_t y = 0; y < IndexedImage::k_height; ++y) {
    raw[y * (k_row + 1)] = 0;
    std::memcpy(&raw[y * (k_row + 1) + 1], image.pixels.data() + y * k_row, k_row);
  }
  std::vector<uint8_t> idat(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
  idat.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), idat.data(), idat.size()));

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(out.size() + idat.size() + 1024);
  std::vector<uint8_t> header;
  put_u32(header, IndexedImage::k_width);
  put_u32(header, IndexedImage::k_height);
  // 8 bits, colour type 3 (palette), deflate, adaptive filtering, no interlace.
  header.insert(header.end(), {8, 3, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "PLTE", image.palette);
  put_chunk(out, "IDAT", idat);
  put_chunk(out, "IEND", {});
  return out;
}

// Whole or not at all: under a temporary name beside it, renamed once written (a full disk leaves no half
// PNG).
std::optional<std::string> write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return write_whole_file(path, bytes);
}

std::optional<std::string> write_indexed_png(const std::filesystem::path& path, const IndexedImage& image) {
  return write_file(path, encode_indexed_png(image));
}

std::optional<std::string> write_scaled_png(const std::filesystem::path& path, const IndexedImage& image,
                                            int kx, int ky) {
  return write_png_rows(path, IndexedImage::k_width * kx, IndexedImage::k_height * ky, image.palette,
                        [&](int y, std::vector<uint8_t>& row) {
                          const uint8_t* in = image.pixels.data() + (y / ky) * IndexedImage::k_width;
                          for (std::size_t x = 0; x < row.size(); ++x) row[x] = in[x / std::size_t(kx)];
                        });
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
        job.promise->set_value(std::make_shared<const std::vector<uint8_t>>(encode_indexed_png(*job.image)));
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
