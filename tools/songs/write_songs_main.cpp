// zorvante-write-songs OUTDIR: writes song_one.mod and song_two.mod for listening in any MOD player.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/songs/songs.h"

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "zorvante-write-songs: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvante-write-songs OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = write_file(dir + "/song_one.mod", zorvante::build_song_one()) &&
                  write_file(dir + "/song_two.mod", zorvante::build_song_two());
  return ok ? 0 : 1;
}
