#include <array>
#include <numeric>

#include "tools/songs/mod_writer.h"
#include "tools/songs/songs.h"

namespace zorvante {
namespace {

constexpr std::array<std::size_t, 8> k_lengths = {8'000, 8'000, 12'000, 16'000, 65'534, 65'534, 25'448, 65'534};
static_assert(std::accumulate(k_lengths.begin(), k_lengths.end(), std::size_t{0}) == 266'050);

}  // namespace

std::vector<uint8_t> build_song_one() {
  songs::Module m;
  m.title = "zorvante one";
  for (std::size_t i = 0; i < k_lengths.size(); ++i) {
    songs::Sample s;
    s.name = "sample " + std::to_string(i + 1);
    s.data.assign(k_lengths[i], 0);
    m.samples.push_back(s);
  }
  m.patterns.resize(9);
  m.order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  m.song_length = 8;
  return songs::write_module(m);
}

}  // namespace zorvante
