#pragma once
// The module targets' input rule: every sample a module's header declares is cut to a few hundred bytes at
// most, and the file is rewritten to match, each sample keeping its first bytes and
// whatever follows the last sample kept as it was. A random header declares tens of kilobytes per sample and
// every byte goes to the card's DRAM through four port writes; short samples let millions of modules through,
// and the loader, engine and chip paths that depend on a sample's length (none, one or two words, loops
// inside, past and across the end, offsets beyond it) are all still reached. fuzz_module_loader_full takes
// the declared lengths as they are, the 32,768-word limit included.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "player/module_loader.h"
#include "player/player.h"

namespace zorvante {

// The engine's limit: more than 128 words leaves room for a sample offset (256 bytes a step) inside the
// sample.
inline constexpr uint16_t k_fuzz_sample_words = 255;
// The loader's: its branches on a length are none, one or two words, loops inside, across and past the end.
inline constexpr uint16_t k_fuzz_loader_sample_words = 63;

// `file` with its declared sample lengths cut to max_words (a length above it becomes its remainder modulo
// max_words + 1, so mutated lengths still spread), its sample data cut to match. A file too short for a
// header is returned as it is.
inline std::vector<uint8_t> with_short_samples(std::span<const uint8_t> file,
                                               uint16_t max_words = k_fuzz_sample_words) {
  const std::optional<ModuleShape> shape = module_shape(file.first(std::min<size_t>(file.size(), 1084)));
  if (!shape) return {file.begin(), file.end()};
  std::vector<uint8_t> out(file.begin(), file.end());
  const size_t data_at = shape->header_bytes + size_t(shape->pattern_bytes);
  out.resize(std::min(out.size(), data_at));
  size_t from = data_at;
  const int records = shape->signature ? 31 : 15;
  for (int k = 0; k < records; ++k) {
    const size_t at = 20 + 30 * size_t(k) + 22;
    const uint16_t words = uint16_t((file[at] << 8) | file[at + 1]);
    const uint16_t kept = words > max_words ? uint16_t(words % (max_words + 1)) : words;
    out[at] = uint8_t(kept >> 8);
    out[at + 1] = uint8_t(kept & 0xFF);
    // The kept bytes, as far as the file has them.
    const size_t keep_end = std::min(file.size(), from + size_t(kept) * 2);
    if (from < keep_end)
      out.insert(out.end(), file.begin() + ptrdiff_t(from), file.begin() + ptrdiff_t(keep_end));
    from += size_t(words) * 2;
  }
  if (from < file.size()) out.insert(out.end(), file.begin() + ptrdiff_t(from), file.end());
  return out;
}

}  // namespace zorvante
