#include "show/polygon_logo.h"

#include "program/program.h"
#include "program/resource_stream.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// The general buffer: the picture, its colour map (then the fade's target) and the palette the fades step.
constexpr uint16_t k_picture_offset = 0;
constexpr uint16_t k_palette_offset = 64'000;
constexpr uint16_t k_current_palette_offset = 64'768;
constexpr uint16_t k_picture_bytes = 64'000;
constexpr uint16_t k_colour_map_bytes = 768;
constexpr uint16_t k_tga_header_bytes = 18;

constexpr uint8_t logo_colour = 255;
constexpr uint8_t k_logo_start_level = 10;
constexpr int k_fade_entries = 255;  // the fade-in leaves entry 255 to the logo

constexpr uint16_t k_first_zoom_factor = 65'280;
constexpr uint16_t k_zoom_step = 256;
constexpr uint16_t k_zoom_anchor_x = 80;  // the view stays centred on column 160

constexpr int16_t k_centre_x = 160;
constexpr int16_t k_centre_y = 100;

constexpr uint8_t k_display_disabled_bit = 0x01;
constexpr uint8_t k_graphics_mode_register = 5;

// sin x by its series, for |x| <= pi; enough terms that every table entry rounds as the exact value would.
constexpr double series_sine(double x) {
  double term = x, sum = x;
  for (int n = 1; n < 30; ++n) {
    term *= -x * x / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr std::array<int16_t, 256> make_scaled_sine(int phase) {
  constexpr double k_pi = 3.14159265358979323846;
  std::array<int16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const int k = (i + phase) % 256;
    const double angle = 2 * k_pi * (k < 128 ? k : k - 256) / 256;
    const double v = 256 * series_sine(angle);
    table[std::size_t(i)] = int16_t(v >= 0 ? int(v + 0.5) : -int(-v + 0.5));
  }
  return table;
}

// Entry 255 is the logo's own: red, green and blue at one grey level.
void set_logo_level(Machine& m, uint8_t level) {
  m.out8(k_dac_write_index, logo_colour);
  for (int c = 0; c < 3; ++c) m.out8(k_dac_data, level);
}

// Write mode 0 in the graphics controller's mode register, by read-modify-write.
void select_write_mode_0(Machine& m) {
  m.out8(k_graphics_index, k_graphics_mode_register);
  const uint16_t data_port = uint16_t(k_graphics_index + 1);
  m.out8(data_port, uint8_t(m.in8(data_port) & 0xFC));
}

void store_palette(Machine& m, uint16_t segment, uint16_t offset, const Palette& palette) {
  m.memory().write_block(segment, offset, palette);
}

}  // namespace

constexpr std::array<int16_t, 256> sine_table = make_scaled_sine(0);
constexpr std::array<int16_t, 256> cosine_table = make_scaled_sine(64);

// The figure, y along its height (head at y 90, feet at y -80): head and neck, the raised arm on the right,
// the body and legs, the held-out arm on the left.
constexpr std::array<int16_t, 2 * k_logo_point_count + 1> logo_points = {
    0,   90, 6,   85, 6,   80, 5,   77, 5,   74, 15,  74,  35,  95,  40,  95,  31,  78,  15,
    60,  21, 0,   20, -20, 35, -80, 26, -82, 5,  -22, -15, -82, -25, -80, -10, -30, -10, 57,
    -25, 63, -40, 65, -40, 70, -20, 70, -10, 68, -5,  74,  -5,  77,  -6,  80,  -6,  85,  k_logo_points_end,
};

constexpr std::array<std::array<uint8_t, 3>, k_logo_triangle_count> logo_triangles = {{
    {0, 1, 27},   {6, 7, 8},    {5, 6, 8},    {5, 8, 9},   {11, 12, 13}, {11, 13, 14}, {14, 15, 16},
    {14, 16, 17}, {14, 11, 17}, {10, 11, 17}, {17, 10, 9}, {9, 17, 18},  {18, 19, 23}, {19, 22, 23},
    {19, 20, 21}, {19, 21, 22}, {1, 26, 27},  {1, 2, 26},  {5, 9, 18},   {5, 18, 23},  {4, 5, 23},
    {4, 23, 24},  {3, 4, 24},   {3, 24, 25},  {2, 3, 25},  {2, 25, 26},
}};

void transform_logo_points(PolygonLogoState& s) {
  const int16_t c = cosine_table[s.logo_angle];
  const int16_t sn = sine_table[s.logo_angle];
  const uint16_t divisor = uint16_t(s.logo_zoom + 256);
  // Products keep their low 16 bits; the logo's radius of at most 103 keeps every value in range.
  const auto product = [](int16_t a, int16_t b) { return int16_t(a * b); };
  for (std::size_t i = 0; logo_points[2 * i] != k_logo_points_end; ++i) {
    const int16_t x = logo_points[2 * i];
    const int16_t y = logo_points[2 * i + 1];
    const int16_t u = int16_t(product(y, c) - product(x, sn));
    const int16_t v = int16_t(product(x, c) + product(y, sn));
    s.logo_screen_points[i] = {uint16_t(k_centre_x + u / divisor), uint16_t(k_centre_y + v / divisor)};
  }
  s.logo_angle = uint8_t(s.logo_angle + 1);
  s.logo_zoom = uint16_t(s.logo_zoom + 2);
}

void run_polygon_logo(Program& p) {
  Machine& m = p.machine;
  PolygonLogoState& s = p.show->polygon_logo;
  const uint16_t buffer = p.globals.buffer_seg;
  build_row_offset_table(s.row_offset_table);

  // Both pages are redrawn before any colour is raised, so nothing of the cleared memory shows.
  clear_page(m, k_video_seg, 65'536);

  stream_skip(p, k_tga_header_bytes);
  stream_read(p, buffer, k_palette_offset, k_colour_map_bytes);
  stream_read(p, buffer, k_picture_offset, k_picture_bytes);
  set_black_palette(m);

  // Two frames ahead, one on each page, without the logo: the fade-in shows whichever page is displayed.
  s.zoom = {k_first_zoom_factor, k_zoom_step, k_zoom_anchor_x};
  draw_zoom_frame(p, s.zoom, buffer);
  draw_zoom_frame(p, s.zoom, buffer);

  std::array<uint8_t, k_colour_map_bytes> colour_map{};
  m.memory().read_block(buffer, k_palette_offset, colour_map);
  set_logo_level(m, k_logo_start_level);
  store_palette(m, buffer, k_palette_offset, palette_of(colour_map));  // the fade's target replaces the map
  fade_in_palette(m, colour_map, s.current_palette, k_fade_entries);
  store_palette(m, buffer, k_current_palette_offset, s.current_palette);
  set_logo_level(m, k_logo_start_level);

  for (;;) {
    wait_retrace(m);
    m.poll_in8_until(k_input_status_1, k_display_disabled_bit, 0);  // the retrace is over
    select_write_mode_0(m);
    // The grey follows the zoom: 31 at the start, one level lower every 8 frames, black at the end.
    set_logo_level(m, uint8_t(s.zoom.zoom_factor >> 11));
    if (draw_zoom_frame(p, s.zoom, buffer) == ZoomResult::finished) break;
    transform_logo_points(s);
    for (const auto& t : logo_triangles)
      fill_triangle(p, s.row_offset_table, s.logo_screen_points[t[0]], s.logo_screen_points[t[1]],
                    s.logo_screen_points[t[2]], logo_colour);
    ++s.frames_drawn;
    select_write_mode_0(m);
    show_page(m, uint16_t((p.globals.draw_seg - k_video_seg) * 16));
    check_esc(p);
  }

  // Entry 255 of the stepped palette was never raised, so the logo's colour is black from the first step.
  fade_out_palette(m, s.current_palette);
  store_palette(m, buffer, k_current_palette_offset, s.current_palette);
}

}  // namespace zorvante
