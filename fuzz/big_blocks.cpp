// The fuzz targets' operator new and delete: ordinary allocations go to malloc and free (AddressSanitizer's),
// but a freed block of 64 KB or more is kept, poisoned, for the next allocation of the same size. Every run
// builds a machine whose memory and sound DRAM are a megabyte each; under AddressSanitizer each such block is
// a fresh mapping whose pages fault in one by one, which cost more than the rest of a small module's run. A
// kept block stays poisoned until it is handed out again, so a use after free is still caught.
#include <malloc.h>
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t k_big_block_bytes = 64 * 1024;

struct KeptBlock {
  void* block = nullptr;
  std::size_t bytes = 0;
};
// A handful is enough: a machine has two big blocks and a run frees them together.
std::array<KeptBlock, 8> kept;

void* allocate(std::size_t bytes) {
  if (bytes >= k_big_block_bytes) {
    for (KeptBlock& k : kept) {
      if (k.block != nullptr && k.bytes == bytes) {
        void* block = k.block;
        k.block = nullptr;
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        return block;
      }
    }
  }
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  const std::size_t bytes = malloc_usable_size(block);
  if (bytes >= k_big_block_bytes) {
    for (KeptBlock& k : kept) {
      if (k.block == nullptr) {
        ASAN_POISON_MEMORY_REGION(block, bytes);
        k = {block, bytes};
        return;
      }
    }
  }
  std::free(block);
}

}  // namespace

// Unpoisoning a kept megabyte clears 128 KB of shadow; above this threshold AddressSanitizer gives those
// pages back to the system and they fault in again at the next poisoning.
extern "C" const char* __asan_default_options() {
  return "clear_shadow_mmap_threshold=1073741824";
}

void* operator new(std::size_t bytes) {
  return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
  return allocate(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, tag);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
