// zorvante-sheets DATAFILE OUTDIR: writes every picture, texture and grey frame of a data file as a PNG
// through its own colour map, so the content can be looked at without running the show; each picture shown
// pixel for pixel also in its 4:3 view (NN-name-4x3.png), and all full-screen ones on contact-sheet-4x3.png.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "platform/dos.h"
#include "tools/builder/layout.h"
#include "tools/builder/tga.h"

namespace {

using zorvante::art::Rgb;

// Rows run top to bottom, with pixel (x, y) at y * width + x. The functions below create it with
// its size set and pixels empty, then fill the vector; width * height entries must be there before
// write_png or contact_sheet indexes it.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

RgbImage colours_of(const zorvante::art::Picture& picture) {
  RgbImage out{picture.width, picture.height, {}};
  // Index order is kept, so the output has the same row-major layout. An index is one byte and the
  // map has 256 entries, so no value can fall outside it.
  for (uint8_t i : picture.pixels) out.pixels.push_back(picture.colours[i]);
  return out;
}

// The picture as the 4:3 screen shows it: each pixel 5 units wide and 6 tall. `scale` output columns per
// pixel and 6/5 as many rows, each output row the area-weighted mean of the pixel rows it covers.
RgbImage four_by_three(const RgbImage& in, int scale) {
  // The height is an integer division and comes out exact when in.height * scale is a multiple of
  // 5: 200 rows give 480 at scale 2 and 240 at scale 1.
  RgbImage out{in.width * scale, in.height * scale * 6 / 5, {}};
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  const int row_units = 6 * scale;  // a pixel row in units where an output row is 5
  for (int y = 0; y < out.height; ++y) {
    const int top = 5 * y, bottom = 5 * y + 5;
    for (int x = 0; x < out.width; ++x) {
      int r = 0, g = 0, b = 0;
      // Starts at the pixel row that contains top and stops at the first one beginning at or below
      // bottom. A pixel row is at least 6 units tall and an output row 5, so two rows at most
      // contribute.
      for (int row = top / row_units; row * row_units < bottom && row < in.height; ++row) {
        // The overlap of the two rows in units. At scale 1, output row 1 spans 5 to 10: pixel row
        // 0 (0 to 6) weighs 1 and pixel row 1 (6 to 12) weighs 4.
        const int w = std::min(bottom, (row + 1) * row_units) - std::max(top, row * row_units);
        const Rgb c = in.pixels[static_cast<std::size_t>(row * in.width + x / scale)];
        r += w * c.r;
        g += w * c.g;
        b += w * c.b;
      }
      // The weights add up to 5, so adding 2 before dividing rounds to nearest, and full white
      // gives (1275 + 2) / 5 = 255, which still fits a byte.
      out.pixels[static_cast<std::size_t>(y * out.width + x)] = {static_cast<uint8_t>((r + 2) / 5),
                                                                 static_cast<uint8_t>((g + 2) / 5),
                                                                 static_cast<uint8_t>((b + 2) / 5)};
    }
  }
  return out;
}

bool write_png(const std::filesystem::path& path, const RgbImage& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callbacks given, libpng reports a failure by jumping back here, where setjmp
  // then returns non-zero. This has to be set up before the calls below, which have no return
  // value to test.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One buffer of 3 bytes per pixel is refilled for each row. Without interlacing, a single pass
  // from the top is enough.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb c = image.pixels[static_cast<std::size_t>(y * image.width + x)];
      row[static_cast<std::size_t>(3 * x)] = c.r;
      row[static_cast<std::size_t>(3 * x + 1)] = c.g;
      row[static_cast<std::size_t>(3 * x + 2)] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show only here; that counts as a
  // failed write.
  return std::fclose(f) == 0;
}

// Full-screen pictures side by side in their 4:3 view, 320x240 each, four to a row.
RgbImage contact_sheet(const std::vector<RgbImage>& views) {
  constexpr int k_columns = 4, k_gap = 4;
  // Rounds up, so 5 views take (5 + 3) / 4 = 2 rows. With no views the sheet is just a strip of
  // background 4 pixels high.
  const int rows = (static_cast<int>(views.size()) + k_columns - 1) / k_columns;
  RgbImage sheet{k_columns * (320 + k_gap) + k_gap, rows * (240 + k_gap) + k_gap, {}};
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height),
                      Rgb{64, 64, 64});
  for (std::size_t i = 0; i < views.size(); ++i) {
    // View 5 lands in column 1, row 1: left = 4 + 324 = 328 and top = 4 + 244 = 248.
    const int left = k_gap + static_cast<int>(i % k_columns) * (320 + k_gap);
    const int top = k_gap + static_cast<int>(i / k_columns) * (240 + k_gap);
    // Nothing is clipped, so a view must fit its 320 by 240 cell. A 320x200 picture at scale 1
    // fills it exactly.
    for (int y = 0; y < views[i].height; ++y)
      for (int x = 0; x < views[i].width; ++x)
        sheet.pixels[static_cast<std::size_t>((top + y) * sheet.width + left + x)] =
            views[i].pixels[static_cast<std::size_t>(y * views[i].width + x)];
  }
  return sheet;
}

// Number 7 with the name "a b" and suffix "-4x3" gives 07-a-b-4x3.png. Only spaces are replaced;
// other characters go into the file name as they are.
std::string file_name(const zorvante::data::Resource& r, std::string_view suffix = "") {
  std::string name = (r.number < 10 ? "0" : "") + std::to_string(r.number) + "-";
  for (char c : r.name) name += c == ' ' ? '-' : c;
  return name + std::string(suffix) + ".png";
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
  // The exact size is required before the layout is applied, because subspan does not check
  // offsets itself. A read that ends early is caught here too.
  if (file.size() != k_file_size) {
    std::fprintf(stderr, "zorvante-sheets: %s is %zu bytes, not a data file of %zu\n", data_path.c_str(),
                 file.size(), k_file_size);
    return 1;
  }
  const std::filesystem::path out = operands[1];
  // Comes after the checks on the input, so a rejected data file leaves no new directory behind.
  // An existing directory is accepted.
  std::filesystem::create_directories(out);
  const std::span<const uint8_t> all(file);
  int written = 0;
  std::vector<RgbImage> screen_views;
  for (const Resource& r : k_layout) {
    const auto bytes = all.subspan(r.offset, r.size);
    zorvante::art::Picture picture;
    if (r.kind == Kind::tga) {
      // The header is checked against the layout's size before decoding. A mismatch ends the run,
      // and PNGs already written stay.
      if (const auto problem = check_tga_header(bytes, r.width, r.height); !problem.empty()) {
        std::fprintf(stderr, "zorvante-sheets: resource %d (%s): %s\n", r.number, std::string(r.name).c_str(),
                     problem.c_str());
        return 1;
      }
      picture = decode_tga(bytes, r.width, r.height);
    } else if (r.kind == Kind::nibble_frame) {
      // Two pixels per byte: the 64000 pixels take 32000 bytes, and a longer resource would write
      // past the vector.
      picture = zorvante::art::Picture(320, 200);
      for (int i = 0; i < 16; ++i) picture.colours[static_cast<std::size_t>(i)] = zorvante::art::grey(16 * i);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The low nibble is the left pixel: 0xA3 gives index 3, then 10, shown as greys 48 and
        // 160.
        picture.pixels[2 * i] = bytes[i] & 15;
        picture.pixels[2 * i + 1] = bytes[i] >> 4;
      }
    } else {
      continue;
    }
    const RgbImage image = colours_of(picture);
    std::vector<std::pair<std::string, RgbImage>> files{{file_name(r), image}};
    // Textures reach the screen only through the show's maps; pictures and frames are shown pixel for
    // pixel, so they also get their 4:3 view, twice the width.
    if (picture.width != 256) {
      files.emplace_back(file_name(r, "-4x3"), four_by_three(image, 2));
      if (picture.width == 320) screen_views.push_back(four_by_three(image, 1));
    }
    for (const auto& [name, pixels] : files) {
      if (!write_png(out / name, pixels)) {
        std::fprintf(stderr, "zorvante-sheets: cannot write %s\n", (out / name).c_str());
        return 1;
      }
      // Counts files, not resources, so a picture with a 4:3 view adds two. The contact sheet is
      // not included.
      ++written;
    }
  }
  if (!write_png(out / "contact-sheet-4x3.png", contact_sheet(screen_views))) {
    std::fprintf(stderr, "zorvante-sheets: cannot write %s\n", (out / "contact-sheet-4x3.png").c_str());
    return 1;
  }
  std::printf("zorvante-sheets: %d images and contact-sheet-4x3.png in %s\n", written, out.c_str());
  return 0;
}
