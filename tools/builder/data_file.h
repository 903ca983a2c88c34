#pragma once
// The whole data file: the DOS stub, then the 28 resources in the order the show reads them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvante::data {

// Builds every resource and lays them out; the result is exactly k_file_size bytes.
std::vector<uint8_t> build_data_file();

// Everything the builder promises about a data file: sizes, offsets, headers, the modules, the glyph
// blob's grammar and the content each show part relies on. One line per problem, each naming the
// resource ("resource 12 (worm emblem): ..."); empty when the file is sound.
std::vector<std::string> check_data_file(std::span<const uint8_t> file);

// The parts of the check, usable on a single resource.
std::vector<std::string> check_song(std::span<const uint8_t> module, int patterns, int samples,
                                    std::size_t sample_bytes, int song_length);
std::vector<std::string> check_glyph_blob(std::span<const uint8_t> blob);

}  // namespace zorvante::data
