// zorvante-sheets DATAFILE OUTDIR: writes every picture, texture and grey frame of a data file as a PNG
// through its own colour map, so the content can be looked at without running the show.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tools/builder/layout.h"
#include "tools/builder/tga.h"
#include "tools/command_line.h"

namespace {

bool write_png(const std::filesystem::path& path, const zorvante::art::Picture& picture) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto c = picture.colours[picture.at(x, y)];
      row[static_cast<std::size_t>(3 * x)] = c.r;
      row[static_cast<std::size_t>(3 * x + 1)] = c.g;
      row[static_cast<std::size_t>(3 * x + 2)] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

std::string file_name(const zorvante::data::Resource& r) {
  std::string name = (r.number < 10 ? "0" : "") + std::to_string(r.number) + "-";
  for (char c : r.name) name += c == ' ' ? '-' : c;
  return name + ".png";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorvante::data;
  static constexpr zorvante::ToolInfo k_tool{
      "zorvante-sheets", "DATAFILE OUTDIR",
      "Writes every picture, texture and frame of a data file as a PNG with its colour map into OUTDIR,\n"
      "made if missing.\n"
      "  --help       show this text\n"
      "  --version    show the version\n"
      "Exit status: 0 written, 1 the data file or a picture cannot be used, 2 a bad command line.\n"};
  const std::vector<std::string> operands = zorvante::tool_operands(k_tool, argc, argv, 2);
  const std::string data_path = operands[0];
  if (const auto what = zorvante::not_a_regular_file(data_path)) {
    std::fprintf(stderr, "zorvante-sheets: %s: %s, not a data file\n", data_path.c_str(), what->c_str());
    return 1;
  }
  std::ifstream in(data_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zorvante-sheets: %s: cannot be read\n", data_path.c_str());
    return 1;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (file.size() != k_file_size) {
    std::fprintf(stderr, "zorvante-sheets: %s is %zu bytes, not a data file of %zu\n", data_path.c_str(),
                 file.size(), k_file_size);
    return 1;
  }
  const std::filesystem::path out = operands[1];
  std::filesystem::create_directories(out);
  const std::span<const uint8_t> all(file);
  int written = 0;
  for (const Resource& r : k_layout) {
    const auto bytes = all.subspan(r.offset, r.size);
    zorvante::art::Picture picture;
    if (r.kind == Kind::tga) {
      if (const auto problem = check_tga_header(bytes, r.width, r.height); !problem.empty()) {
        std::fprintf(stderr, "zorvante-sheets: resource %d (%s): %s\n", r.number, std::string(r.name).c_str(),
                     problem.c_str());
        return 1;
      }
      picture = decode_tga(bytes, r.width, r.height);
    } else if (r.kind == Kind::nibble_frame) {
      picture = zorvante::art::Picture(320, 200);
      for (int i = 0; i < 16; ++i) picture.colours[static_cast<std::size_t>(i)] = zorvante::art::grey(16 * i);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        picture.pixels[2 * i] = bytes[i] & 15;
        picture.pixels[2 * i + 1] = bytes[i] >> 4;
      }
    } else {
      continue;
    }
    if (!write_png(out / file_name(r), picture)) {
      std::fprintf(stderr, "zorvante-sheets: cannot write %s\n", (out / file_name(r)).c_str());
      return 1;
    }
    ++written;
  }
  std::printf("zorvante-sheets: %d pictures in %s\n", written, out.c_str());
  return 0;
}
