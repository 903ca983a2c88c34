#pragma once
// The built data file, read once for all builder tests, and small helpers to cut pieces out of it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace zorvante::test {

inline const std::vector<uint8_t>& built_data_file() {
  static const std::vector<uint8_t> file = [] {
    std::ifstream in(ZORVANTE_DATA_FILE, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return file;
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::span<const uint8_t> piece(std::size_t offset, std::size_t size) {
  return std::span<const uint8_t>(built_data_file()).subspan(offset, size);
}

inline std::filesystem::path write_temp(const std::string& name, std::span<const uint8_t> bytes) {
  // The process id keeps two runs of the suite (a developer's and CI's) apart.
  const auto path = std::filesystem::temp_directory_path() /
                    ("zorvante-builder-test-" + std::to_string(getpid()) + "-" + name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Runs a command and returns its standard output, or an empty string when it cannot run.
inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

inline bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline int le16(std::span<const uint8_t> b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}

}  // namespace zorvante::test
