#pragma once
// The glyph blob of the data file: the show's 37-glyph font stored as glyph routines behind a dispatch table.
#include <cstdint>
#include <vector>

namespace zorvante {

inline constexpr std::size_t k_glyph_blob_size = 28'384;

// Returns the blob, exactly k_glyph_blob_size bytes, the same bytes on every call and every host.
std::vector<uint8_t> build_glyph_blob();

}  // namespace zorvante
