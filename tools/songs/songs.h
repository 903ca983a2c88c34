#pragma once
// The two music modules of the data file, composed and synthesised from source in this folder.
#include <cstdint>
#include <vector>

namespace zorvante {

inline constexpr std::size_t k_song_one_size = 276'350;  // "M.K.", 9 patterns, 8 samples
inline constexpr std::size_t k_song_two_size = 13'926;   // "M.K.", 5 patterns, 7 samples

// Each returns the whole module file, exactly its size, the same bytes on every call and every host.
std::vector<uint8_t> build_song_one();
std::vector<uint8_t> build_song_two();

}  // namespace zorvante
