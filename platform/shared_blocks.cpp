/*
 * Cuts a byte array into 4,096-byte blocks behind shared pointers, taking over an earlier copy's
 * pointer where the bytes match. A null pointer means zeros, so building, restoring and counting
 * each handle it apart.
 */
#include "platform/shared_blocks.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zorvante {

namespace {

bool all_zero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

SharedBlocks::SharedBlocks(std::span<const uint8_t> bytes, const SharedBlocks* like) : size_(bytes.size()) {
  // Rounds up: 4,097 bytes make two blocks, the second holding one byte; an empty array makes
  // none.
  const std::size_t count = (size_ + k_block_bytes - 1) / k_block_bytes;
  // Block i covers the same range in both copies only when the sizes agree; otherwise indexing
  // `like` could run past its end.
  if (like && like->size_ != size_) like = nullptr;
  blocks_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The last block may be short: its tail past the array stays zero in the block.
    const std::span<const uint8_t> part =
        bytes.subspan(i * k_block_bytes, std::min(k_block_bytes, size_ - i * k_block_bytes));
    if (like) {
      const std::shared_ptr<const Block>& old = like->blocks_[i];
      // A null old block matches only zeros, and copying it keeps the null.
      if (old ? std::memcmp(old->data(), part.data(), part.size()) == 0 : all_zero(part)) {
        blocks_[i] = old;
        continue;
      }
    }
    if (all_zero(part)) continue;
    auto block = std::make_shared<Block>();
    std::memcpy(block->data(), part.data(), part.size());
    blocks_[i] = std::move(block);
  }
}

void SharedBlocks::copy_to(std::span<uint8_t> bytes) const {
  assert(bytes.size() == size_);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const std::span<uint8_t> part =
        bytes.subspan(i * k_block_bytes, std::min(k_block_bytes, size_ - i * k_block_bytes));
    if (blocks_[i])
      std::memcpy(part.data(), blocks_[i]->data(), part.size());
    else
      std::memset(part.data(), 0, part.size());
  }
}

std::size_t SharedBlocks::count_new_blocks(std::unordered_set<const void*>& seen) const {
  // The pointer table belongs to this copy alone, so it counts even when every block was already
  // seen.
  std::size_t bytes = blocks_.capacity() * sizeof(blocks_[0]);
  for (const std::shared_ptr<const Block>& block : blocks_)
    if (block && seen.insert(block.get()).second) bytes += sizeof(Block);
  return bytes;
}

}  // namespace zorvante
