#include <array>
#include <numeric>

#include "tools/songs/mod_writer.h"
#include "tools/songs/songs.h"

namespace zorvante {
namespace {

constexpr std::array<std::size_t, 7> k_lengths = {1'200, 1'200, 400, 1'024, 1'024, 1'024, 1'850};
static_assert(std::accumulate(k_lengths.begin(), k_lengths.end(), std::size_t{0}) == 7'722);

}  // namespace

std::vector<uint8_t> build_song_two() {
  songs::Module m;
  m.title = "zorvante two";
  for (std::size_t i = 0; i < k_lengths.size(); ++i) {
    songs::Sample s;
    s.name = "sample " + std::to_string(i + 1);
    s.data.assign(k_lengths[i], 0);
    m.samples.push_back(s);
  }
  m.patterns.resize(5);
  m.order = {0, 1, 2, 3, 4};
  m.song_length = 5;
  return songs::write_module(m);
}

}  // namespace zorvante
