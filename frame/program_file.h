#pragma once
// The check the front end makes before the prompt: the original would read garbage from a short, damaged or
// missing file; this port tells the user instead, naming the file and the resource at fault.
#include <filesystem>
#include <optional>
#include <string>

namespace zorvante {

// nullopt when the file can serve as the show's data; otherwise one line naming the file and what is wrong.
std::optional<std::string> check_program_file(const std::filesystem::path& path);

}  // namespace zorvante
