/*
 * Tests whether a path can serve as the show's data file, from the cheapest check to the dearest:
 * status, opening, size, then decoding the glyph font. The first failure returns its message, and
 * nullopt means that all passed.
 */
#include "frame/program_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "display/glyph_font.h"
#include "frame/program.h"

namespace zorvante {

std::optional<std::string> check_program_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before `error`, which may also be set for a missing path, so that the user gets the
  // hint about --data.
  if (status.type() == std::filesystem::file_type::not_found)
    return name + ": no such file (the show's data file; give its place with --data PATH)";
  if (error) return name + ": " + error.message();
  if (status.type() == std::filesystem::file_type::directory)
    return name + ": is a directory, not the data file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return name + ": cannot be read (" + std::strerror(errno) + ")";
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1, which the unsigned comparison below would take for a huge size.
  if (size < 0) return name + ": cannot be read";
  // Only a lower limit: a longer file passes.
  if (uint64_t(size) < k_program_file_size)
    return name + ": too short (" + std::to_string(size) + " bytes; the data file has " +
           std::to_string(k_program_file_size) + ")";
  // The font is the one resource the program decodes rather than shows: check it here, before the prompt.
  std::vector<uint8_t> blob(k_glyph_blob_bytes);
  // The glyph blob directly follows the first module in the stream.
  in.seekg(std::streamoff(k_stream_start + k_first_module_size));
  in.read(reinterpret_cast<char*>(blob.data()), std::streamsize(blob.size()));
  if (!in) return name + ": cannot be read";
  const GlyphFontResult font = parse_glyph_blob(blob);
  if (!font.font) return name + ": the glyph font is damaged: " + font.error;
  return std::nullopt;
}

}  // namespace zorvante
