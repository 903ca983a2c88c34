// zorvante-font-specimen OUT.png [SCALE]: every glyph and the show's text lines, drawn from the built blob
// through the program's own reader, on the grey ramp the title and the credits set. Without SCALE the page
// shows the font at 1x, at 4x, and in the 4:3 view of the show's screen (each pixel a block 5 wide and 6
// tall); with SCALE only at that scale, in square pixels.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "display/glyph_font.h"
#include "tools/font/glyph_blob.h"
#include "tools/font/glyph_encoder.h"

namespace zorvante {
namespace {

constexpr int k_row_bytes = 80;
constexpr int k_line_height = 34;
constexpr int k_margin = 4;
constexpr std::string_view k_lines[] = {"KAV PRESENTS", "ZOR VANTE", "PELGRIMSANTOU", "BASMUTER",
                                        "THE ANSWER LIES BEYOND"};

struct Canvas {
  int width;
  int height;
  std::vector<uint8_t> index;  // palette entries
  void set(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < width && y < height) index[std::size_t(y * width + x)] = colour;
  }
};

// Draws glyph g with its top-left corner at (x, y); returns the advance in pixels.
int draw_glyph_at(const GlyphFont& font, Canvas& canvas, uint8_t g, int x, int y) {
  if (g >= k_font_glyph_count) return 0;  // bytes with no glyph draw nothing
  const Glyph& glyph = font.glyphs[g];
  for (int plane = 0; plane < 4; ++plane) {
    for (const GlyphStore& store : glyph.planes[std::size_t(plane)]) {
      canvas.set(x + 4 * (store.offset % k_row_bytes) + plane, y + store.offset / k_row_bytes, store.value);
    }
  }
  return 4 * glyph.advance;
}

int text_width(const GlyphFont& font, std::string_view text) {
  int width = 0;
  for (char c : text) {
    const uint8_t g = glyph_index(uint8_t(c));
    if (g < k_font_glyph_count) width += 4 * font.glyphs[g].advance;
  }
  return width;
}

// The font at 1x: all glyphs on one line, then each text line.
Canvas render_page(const GlyphFont& font) {
  int width = 0;
  for (uint8_t g = 0; g < k_font_glyph_count; ++g) width += 4 * font.glyphs[g].advance + 2;
  for (std::string_view line : k_lines) width = std::max(width, text_width(font, line));
  const int lines = 1 + int(std::size(k_lines));
  Canvas canvas{width + 2 * k_margin, lines * k_line_height + 2 * k_margin, {}};
  canvas.index.assign(std::size_t(canvas.width * canvas.height), 0);
  int x = k_margin;
  for (uint8_t g = 0; g < k_font_glyph_count; ++g) x += draw_glyph_at(font, canvas, g, x, k_margin) + 2;
  int y = k_margin + k_line_height;
  for (std::string_view line : k_lines) {
    x = k_margin;
    for (char c : line) x += draw_glyph_at(font, canvas, glyph_index(uint8_t(c)), x, y);
    y += k_line_height;
  }
  return canvas;
}

Canvas scaled(const Canvas& source, int scale) {
  Canvas out{source.width * scale, source.height * scale, {}};
  out.index.resize(std::size_t(out.width * out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      out.index[std::size_t(y * out.width + x)] =
          source.index[std::size_t((y / scale) * source.width + x / scale)];
    }
  }
  return out;
}

// The page as the show's 4:3 screen shows it: each pixel 5 units wide and 6 tall, drawn as a block of 5 by 6.
Canvas four_by_three(const Canvas& source) {
  Canvas out{source.width * 5, source.height * 6, {}};
  out.index.resize(std::size_t(out.width * out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x)
      out.index[std::size_t(y * out.width + x)] = source.index[std::size_t((y / 6) * source.width + x / 5)];
  }
  return out;
}

Canvas stacked(const Canvas& top, const Canvas& bottom) {
  Canvas out{std::max(top.width, bottom.width), top.height + bottom.height, {}};
  out.index.assign(std::size_t(out.width * out.height), 0);
  for (int y = 0; y < top.height; ++y) {
    for (int x = 0; x < top.width; ++x) out.set(x, y, top.index[std::size_t(y * top.width + x)]);
  }
  for (int y = 0; y < bottom.height; ++y) {
    for (int x = 0; x < bottom.width; ++x)
      out.set(x, top.height + y, bottom.index[std::size_t(y * bottom.width + x)]);
  }
  return out;
}

// The grey ramp: entry 240 + k shows DAC grey 4k of 63. Every other entry stays black.
uint8_t grey_of(uint8_t entry) {
  if (entry < 240) return 0;
  const int dac = 4 * (entry - 240);
  return uint8_t((dac * 255 + 31) / 63);
}

bool write_png(const Canvas& canvas, const char* path) {
  std::vector<uint8_t> row(std::size_t(canvas.width));  // before setjmp: nothing to destroy on a longjmp
  FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x)
      row[std::size_t(x)] = grey_of(canvas.index[std::size_t(y * canvas.width + x)]);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

int run(int argc, char** argv) {
  static constexpr ToolInfo k_tool{
      "zorvante-font-specimen", "OUT.png [SCALE]",
      "Draws every glyph and the show's texts through the program's font reader into OUT.png: the page at\n"
      "its own size, 4 times enlarged and in the 4:3 view, or only enlarged SCALE (1 to 16) times.\n"
      "  --help       show this text\n"
      "  --version    show the version\n"
      "Exit status: 0 written, 1 the font or the file cannot be made, 2 a bad command line.\n"};
  const std::vector<std::string> operands = tool_operands(k_tool, argc, argv, 1, 2);
  const int scale = operands.size() == 2 ? std::atoi(operands[1].c_str()) : 0;
  if (operands.size() == 2 && (scale < 1 || scale > 16 || operands[1] != std::to_string(scale)))
    usage_error(k_tool, "scale '" + operands[1] + "' is not 1 to 16");
  const std::string out_path = operands[0];
  const GlyphBudget budget = measure_glyph_budget();
  std::printf("designs: %zu ink pixels in %zu colour runs (the shading gave %zu), %zu of %zu routine bytes\n",
              budget.pixels, budget.runs, budget.shaded_runs, budget.routine_bytes, budget.room);
  const std::vector<uint8_t> blob = build_glyph_blob();
  const GlyphFontResult result = parse_glyph_blob(blob);
  if (!result.font) {
    std::fprintf(stderr, "zorvante-font-specimen: %s\n", result.error.c_str());
    return 1;
  }
  const Canvas page = render_page(*result.font);
  const Canvas out =
      scale > 0 ? scaled(page, scale) : stacked(stacked(page, scaled(page, 4)), four_by_three(page));
  if (!write_png(out, out_path.c_str())) {
    std::fprintf(stderr, "zorvante-font-specimen: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zorvante

int main(int argc, char** argv) {
  return zorvante::run(argc, argv);
}
