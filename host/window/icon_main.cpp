// zorvante-icon SIZE OUT.png: writes the program's icon at SIZE x SIZE pixels as an RGBA PNG.
#include <png.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "host/window/icon.h"

namespace {

// Returns true only if every step succeeded, the closing of the file included; a failure midway
// leaves a partial file at `path`. `pixels` must hold size * size * 4 bytes, as draw_icon returns.
bool write_rgba_png(const char* path, int size, const std::vector<uint8_t>& pixels) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports an error by jumping back here with a nonzero value, which leads to the else
  // branch, so the cleanup below serves success and failure alike.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, pixels.data() + std::size_t(y) * std::size_t(size) * 4);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first so that the file is closed even when `ok` is false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view arg = argc == 3 ? argv[1] : "";
  const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
  // The `end` test refuses trailing characters: "64x" parses as 64 but stops at the x.
  if (argc != 3 || ec != std::errc{} || end != arg.data() + arg.size() || size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: zorvante-icon SIZE OUT.png (SIZE 16..1024)\n");
    return 2;
  }
  if (!write_rgba_png(argv[2], size, zorvante::draw_icon(size))) {
    std::fprintf(stderr, "zorvante-icon: %s: cannot write the PNG file\n", argv[2]);
    return 1;
  }
  return 0;
}
