// zorvante-build-data OUTPUT: builds the data file, checks it, and writes it in one piece.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "cli/command_line.h"
#include "tools/builder/data_file.h"

// Works in three stages, each of which must succeed before the next: build the bytes in memory,
// check them, put them on disk. A failure in any of these stages prints to stderr and returns 1,
// and OUTPUT itself changes only at the final rename. The clock readings between stages feed the
// closing summary.
int main(int argc, char** argv) {
  static constexpr zorvante::ToolInfo k_tool{
      "zorvante-build-data", "OUTPUT",
      "Builds the show's data file (the music, the font, the pictures and tables), checks it and writes it\n"
      "to OUTPUT in one piece.\n"
      "  --help       show this text\n"
      "  --version    show the version\n"
      "Exit status: 0 written, 1 the file cannot be built or written, 2 a bad command line.\n"};
  const std::filesystem::path out = zorvante::tool_operands(k_tool, argc, argv, 1)[0];
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> file;
  try {
    file = zorvante::data::build_data_file();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvante-build-data: %s\n", e.what());
    return 1;
  }
  const auto built = std::chrono::steady_clock::now();
  const auto problems = zorvante::data::check_data_file(file);
  // Prints the whole list before giving up, so one run reports all the problems the check
  // returned.
  for (const auto& p : problems) std::fprintf(stderr, "zorvante-build-data: %s\n", p.c_str());
  if (!problems.empty()) return 1;
  const auto checked = std::chrono::steady_clock::now();
  // Write beside the target and rename, so a failed or interrupted build never leaves half a file.
  std::filesystem::path temp = out;
  // `+=` appends to the file name without a separator: `a/show.dat` becomes `a/show.dat.partial`,
  // in the same directory.
  temp += ".partial";
  {
    // The inner block closes the stream before the rename; `trunc` discards a leftover from an
    // earlier run.
    std::ofstream stream(temp, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers both as
    // well as the flush.
    if (!stream.flush()) {
      std::fprintf(stderr, "zorvante-build-data: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, out, error);
  if (error) {
    std::fprintf(stderr, "zorvante-build-data: cannot rename %s to %s: %s\n", temp.c_str(), out.c_str(),
                 error.message().c_str());
    return 1;
  }
  const auto ms = [](auto a, auto b) {
    // The cast truncates: 1.9 ms prints as 1.
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
  };
  std::printf("zorvante-build-data: %s, %zu bytes (built in %lld ms, checked in %lld ms)\n", out.c_str(),
              file.size(), ms(start, built), ms(built, checked));
  return 0;
}
