#pragma once
// The check the front end makes before the prompt: the original would read garbage from a short, damaged or
// missing file; this port tells the user instead, naming the file and the resource at fault.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorvante {

// The data file read once and checked: the bytes the program can read (null when there is a problem), or
// one line naming the file and what is wrong.
struct ProgramFile {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::optional<std::string> problem;
};
ProgramFile read_program_file(const std::filesystem::path& path);
// nullopt when the file can serve as the show's data; otherwise one line naming the file and what is wrong.
std::optional<std::string> check_program_file(const std::filesystem::path& path);
// The same checks on the file's bytes, named `name` in the line.
std::optional<std::string> check_program_data(const std::string& name, std::span<const uint8_t> bytes);

}  // namespace zorvante
