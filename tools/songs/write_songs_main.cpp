// zorvante-write-songs OUTDIR: writes song_one.mod and song_two.mod for listening in any MOD player.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/command_line.h"
#include "tools/songs/songs.h"

namespace {

// Builds both songs in memory and writes them as binary files into the folder named on the command
// line. The folder is made first, because an ofstream does not create directories. The songs are
// then built and written one after the other, and a failure on the first skips the second and
// gives exit status 1. One stream check after the write also catches a failed open, since a stream
// that did not open stays failed.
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
  static constexpr zorvante::ToolInfo k_tool{
      "zorvante-write-songs", "OUTDIR",
      "Writes the show's two songs as OUTDIR/song_one.mod and OUTDIR/song_two.mod for any MOD player;\n"
      "OUTDIR is made if missing.\n"
      "  --help       show this text\n"
      "  --version    show the version\n"
      "Exit status: 0 written, 1 a file cannot be written, 2 a bad command line.\n"};
  const std::string dir = zorvante::tool_operands(k_tool, argc, argv, 1)[0];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // The directory test also runs when no error was reported, so the message adds the system's text
  // only when there is one.
  if (error || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "zorvante-write-songs: %s: cannot make the folder%s%s\n", dir.c_str(),
                 error ? ": " : "", error ? error.message().c_str() : "");
    return 1;
  }
  const bool ok = write_file(dir + "/song_one.mod", zorvante::build_song_one()) &&
                  write_file(dir + "/song_two.mod", zorvante::build_song_two());
  return ok ? 0 : 1;
}
