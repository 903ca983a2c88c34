// Writes the seeds the build makes rather than the repository keeps: the two songs and the glyph blob, each
// into the seed folder of the targets that read such files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/font/glyph_blob.h"
#include "tools/songs/songs.h"

namespace {
void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, uint8_t prefix = 0,
           bool with_prefix = false) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  if (with_prefix) out.put(char(prefix));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::vector<uint8_t> one = zorvante::build_song_one(), two = zorvante::build_song_two();
  for (const char* target : {"module_loader", "replay_engine"}) {
    write(dir / target / "song_one.mod", one);
    write(dir / target / "song_two.mod", two);
  }
  // The replay target's first byte chooses the header check.
  write(dir / "module_replay" / "song_two_checked.mod", two, 1, true);
  write(dir / "module_replay" / "song_two_unchecked.mod", two, 0, true);
  write(dir / "glyph_blob" / "glyph.blob", zorvante::build_glyph_blob());
  return 0;
}
