#pragma once
// Show step 8: a picture zooming in, centred and with its top edge fixed, under a logo of 26 flat triangles
// (a figure with one arm raised) that turns almost a full turn about the screen centre while it shrinks and
// darkens from grey to black. The logo is drawn in palette entry 255, which the picture leaves unused.
#include <array>
#include <cstdint>

#include "display/display.h"
#include "show/picture_zoom.h"
#include "show/triangle_filler.h"

namespace zorvante {

struct Program;

inline constexpr int k_logo_point_count = 28;
inline constexpr int k_logo_triangle_count = 26;
inline constexpr int16_t k_logo_points_end = 16'384;  // the x word that ends the point list

// 256 * sin and 256 * cos of 2 pi i / 256, to the nearest integer.
extern const std::array<int16_t, 256> sine_table;
extern const std::array<int16_t, 256> cosine_table;
// The logo's points as (x, y) word pairs, then the end word.
extern const std::array<int16_t, 2 * k_logo_point_count + 1> logo_points;
// Point indices, three per triangle, in drawing order; the order of a triangle's vertices is the order
// passed.
extern const std::array<std::array<uint8_t, 3>, k_logo_triangle_count> logo_triangles;

struct PolygonLogoState {
  ZoomState zoom;
  RowOffsetTable row_offset_table{};
  std::array<ScreenPoint, k_logo_point_count> logo_screen_points{};
  uint8_t logo_angle = 0;  // 256 steps a turn
  uint16_t logo_zoom = 10;
  Palette current_palette{};  // the DAC values the fades step
  int frames_drawn = 0;       // loop frames with the logo
};

// Turns logo_points into logo_screen_points at the current angle and zoom, then advances both.
void transform_logo_points(PolygonLogoState& s);

void run_polygon_logo(Program& p);

}  // namespace zorvante
