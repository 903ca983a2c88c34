#pragma once
// A copy of a large byte array (the machine's megabyte of memory, the VGA's planes, the sound card's sample
// memory) kept in fixed blocks that several copies share: a block equal to the same block of an earlier copy
// is that copy's block, and a block of zeros is held by nobody. Snapshots of the machine a few seconds of the
// show apart differ in a few blocks only (a picture loaded, a page drawn), so many cost little more than one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

namespace zorvante {

class SharedBlocks {
 public:
  static constexpr std::size_t k_block_bytes = 4'096;
  using Block = std::array<uint8_t, k_block_bytes>;

  SharedBlocks() = default;
  // `bytes`, sharing each block that equals the block at the same place in `like` (when `like` covers the
  // same size).
  SharedBlocks(std::span<const uint8_t> bytes, const SharedBlocks* like);

  std::size_t size() const { return size_; }
  // Writes the copy back over `bytes`, which must have its size.
  void copy_to(std::span<uint8_t> bytes) const;
  // Adds the blocks this copy holds to `seen`, and returns the bytes of those it added: the memory that a
  // set of copies holds between them, each shared block counted once.
  std::size_t count_new_blocks(std::unordered_set<const void*>& seen) const;

 private:
  std::size_t size_ = 0;
  std::vector<std::shared_ptr<const Block>> blocks_;  // null: a block of zeros
};

}  // namespace zorvante
