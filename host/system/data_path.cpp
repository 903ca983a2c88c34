#include "host/system/data_path.h"

#include <optional>
#include <system_error>

#include "program/program.h"

#ifndef ZORVANTE_DATA_FROM_BIN
#define ZORVANTE_DATA_FROM_BIN "../share/zorvante"
#endif

namespace zorvante {

std::vector<std::filesystem::path> data_file_places(const std::filesystem::path& program_dir) {
  std::vector<std::filesystem::path> places{std::filesystem::path(".") / k_program_file_name};
  if (!program_dir.empty()) {
    places.push_back(program_dir / k_program_file_name);
    // The installed share folder, found from the program's own place, so an installation works wherever its
    // prefix was put.
    places.push_back((program_dir / ZORVANTE_DATA_FROM_BIN / k_program_file_name).lexically_normal());
  }
  return places;
}

namespace {

// What stands at a place that is no file the search takes ("a directory"), or nullopt for a file (or
// nothing).
std::optional<std::string> not_a_file(const std::filesystem::path& place) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(place, error);
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return std::nullopt;
  if (std::filesystem::is_directory(status)) return "a directory";
  if (std::filesystem::is_fifo(status)) return "a FIFO";
  return "no regular file";
}

}  // namespace

DataSearch find_data_file(const std::filesystem::path& dir) {
  DataSearch search;
  for (const std::filesystem::path& place : data_file_places(dir)) {
    search.looked.push_back(place);
    std::error_code error;
    // A folder or a FIFO of that name (a download unpacked into ./zorvante.exe/) is passed over: the next
    // place may have the file.
    if (std::filesystem::exists(place, error) && !not_a_file(place)) {
      search.found = place;
      break;
    }
  }
  return search;
}

std::string data_not_found_line(const DataSearch& search) {
  std::string line = std::string("no data file ") + k_program_file_name + ": looked for ";
  for (std::size_t i = 0; i < search.looked.size(); ++i) {
    line += (i == 0 ? "" : i + 1 == search.looked.size() ? " and " : ", ") + search.looked[i].string();
    if (const std::optional<std::string> what = not_a_file(search.looked[i])) line += " (" + *what + ")";
  }
  return line + "; give its place with --data PATH";
}

std::filesystem::path program_dir() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

}  // namespace zorvante
