#include "program/program_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "display/glyph_font.h"
#include "player/module_loader.h"
#include "program/program.h"

namespace zorvante {

namespace {

// The modules' slots in the stream: the loader reads a module as far as its header says, so a header that
// disagrees with its slot shifts every read after it.
struct ModuleSlot {
  const char* name;
  uint32_t start;
  uint32_t size;
};
constexpr std::array<ModuleSlot, 2> k_module_slots{{
    {"the first module", k_stream_start, k_first_module_size},
    {"the second module", k_second_module_start, k_second_module_size},
}};

std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::optional<std::string> check_module(std::span<const uint8_t> file, const ModuleSlot& slot) {
  const ModuleShape shape = *module_shape(file.subspan(slot.start, std::size_t(k_module_header_bytes)));
  if (shape.total_bytes() == slot.size) return std::nullopt;
  const std::string layout = shape.signature ? "signature " + std::string(shape.signature->text.data(), 4)
                                             : std::string("no signature (the 15-sample layout)");
  return std::string(slot.name) + " (" + with_commas(slot.size) + " bytes at offset " +
         with_commas(slot.start) + ") is damaged: its header (" + layout + ", " +
         std::to_string(shape.channel_count) + " channels, " + std::to_string(shape.pattern_count) +
         " patterns, " + with_commas(shape.sample_bytes) + " bytes of samples) describes " +
         with_commas(shape.total_bytes()) + " bytes";
}

}  // namespace

ProgramFile read_program_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  auto fail = [](std::string problem) {
    return ProgramFile{.bytes = nullptr, .problem = std::move(problem)};
  };
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return fail(name + ": no such file (the show's data file; give its place with --data PATH)");
  if (error) return fail(name + ": " + error.message());
  if (const auto what = not_a_regular_file(path)) return fail(name + ": " + *what + ", not the data file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(name + ": cannot be read (" + std::strerror(errno) + ")");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return fail(name + ": cannot be read");
  if (uint64_t(size) < k_program_file_size)
    return fail(name + ": too short (" + std::to_string(size) + " bytes; the data file has " +
                std::to_string(k_program_file_size) + ")");
  // The program reads no byte beyond the stream's end (and never seeks from the file's end), so the bytes
  // up to there are all it can see of a longer file.
  auto bytes = std::make_shared<std::vector<uint8_t>>(k_program_file_size);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size()));
  if (!in) return fail(name + ": cannot be read");
  if (auto problem = check_program_data(name, *bytes)) return fail(std::move(*problem));
  return ProgramFile{.bytes = std::move(bytes), .problem = std::nullopt};
}

std::optional<std::string> check_program_file(const std::filesystem::path& path) {
  return read_program_file(path).problem;
}

std::optional<std::string> check_program_data(const std::string& name, std::span<const uint8_t> bytes) {
  if (bytes.size() < k_program_file_size)
    return name + ": too short (" + std::to_string(bytes.size()) + " bytes; the data file has " +
           std::to_string(k_program_file_size) + ")";
  for (const ModuleSlot& slot : k_module_slots)
    if (const auto problem = check_module(bytes, slot)) return name + ": " + *problem;
  // The font is the one resource the program decodes rather than shows: check it here, before the prompt.
  const GlyphFontResult font =
      parse_glyph_blob(bytes.subspan(k_stream_start + k_first_module_size, k_glyph_blob_bytes));
  if (!font.font)
    return name + ": the glyph font (" + with_commas(k_glyph_blob_bytes) + " bytes at offset " +
           with_commas(k_stream_start + k_first_module_size) + ") is damaged: " + font.error;
  return std::nullopt;
}

}  // namespace zorvante
