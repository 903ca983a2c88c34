#pragma once
// Where `zorvante` finds its data file when --data does not say: the current directory, beside the program,
// then the share folder of the installation the program sits in (bin/../share/zorvante).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvante {

struct DataSearch {
  std::optional<std::filesystem::path> found;
  std::vector<std::filesystem::path> looked;  // every place tried, in order
};

// The places, in order, for a program at `program_dir` (empty: unknown, and the places beside it are left
// out).
std::vector<std::filesystem::path> data_file_places(const std::filesystem::path& program_dir);
// The first of them that holds a file (a directory, a FIFO or a device of that name is passed over).
DataSearch find_data_file(const std::filesystem::path& program_dir);
// One line for a search that found nothing: the places it looked (and what stood at those it passed over)
// and how to give one.
std::string data_not_found_line(const DataSearch& search);
// The folder of the running program (/proc/self/exe), empty when it cannot be told.
std::filesystem::path program_dir();

}  // namespace zorvante
