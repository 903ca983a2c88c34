#pragma once
// A fixed block that starts as zeros: the machine's megabyte of memory, the card's megabyte of sample memory
// and the table of 65,536 ports. It comes from calloc, and a block this large is fresh pages that the system
// zeroes when they are first touched, so what the program never uses costs nothing at start-up (zeroing the
// three as members touched 640 pages before the first frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

namespace zorvante {

template <class T>
class ZeroedArray {
  // All-zero bytes are a zero number and a null pointer on every machine this builds for.
  static_assert(std::is_trivially_copyable_v<T> && (std::is_arithmetic_v<T> || std::is_pointer_v<T>));

 public:
  explicit ZeroedArray(std::size_t size) : size_(size), items_(allocate(size)) {}
  ZeroedArray(const ZeroedArray& other) : size_(other.size_), items_(allocate(other.size_)) {
    if (size_ != 0) std::memcpy(items_.get(), other.items_.get(), size_ * sizeof(T));
  }
  ZeroedArray& operator=(const ZeroedArray& other) {
    if (this != &other) *this = ZeroedArray(other);
    return *this;
  }
  ZeroedArray(ZeroedArray&&) noexcept = default;
  ZeroedArray& operator=(ZeroedArray&&) noexcept = default;

  std::size_t size() const { return size_; }
  T* data() { return items_.get(); }
  const T* data() const { return items_.get(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  std::span<T> span() { return {items_.get(), size_}; }
  std::span<const T> span() const { return {items_.get(), size_}; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  static std::unique_ptr<T[], Free> allocate(std::size_t size) {
    void* p = std::calloc(size == 0 ? 1 : size, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return std::unique_ptr<T[], Free>(static_cast<T*>(p));
  }

  std::size_t size_;
  std::unique_ptr<T[], Free> items_;
};

using ZeroedBytes = ZeroedArray<uint8_t>;

}  // namespace zorvante
