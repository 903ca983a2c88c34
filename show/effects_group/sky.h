#pragma once
// Show step 9: a 256x256 texture mapped through a lookup table onto the upper 180 rows as a ceiling seen in
// perspective, in cells of 2x2 pixels, drifting by one texel a frame, with a three-pixel ridge line over its
// lower edge. When the first song reaches row 12 of its last order entry (or after 600 frames) the screen
// flashes white for one frame, the caption stays over the sky for 89 frames, and the step fades out.
#include <cstdint>

namespace zorvante {

struct Program;

// The raw block the step reads, and where its tables lie in it.
inline constexpr uint16_t k_sky_block_bytes = 32'863;
inline constexpr uint16_t k_sky_map_offset = 322;  // 90 rows of 160 little-endian words
inline constexpr int k_sky_map_rows = 90;
inline constexpr int k_sky_map_columns = 160;
inline constexpr uint16_t k_ridge_table_offset = 32'001;  // one byte per screen column
// The block lies in the 64 KB behind the texture in the general buffer (the tunnel's rings later go there).
inline constexpr uint16_t k_sky_block_paragraphs = 0x1000;

struct SkyState {
  uint16_t sky_scroll = 0;  // texels the sky has drifted; it starts at 0 once per run
  uint16_t sky_frames = 0;  // frames of this step
};

void run_sky(Program& p);

// Segment of the raw block in machine memory.
uint16_t sky_block_segment(const Program& p);
// One half of the sky's cells onto `page`: the even cells (planes 0 and 1) or the odd ones (planes 2 and 3).
// Each cell is one byte in two consecutive rows; a cell of 0 is not drawn.
void draw_sky_cells(Program& p, uint16_t page, uint16_t half, uint16_t scroll);
// The exact rule draw_sky_cells implements, and its way for a cell map or texture not in plain RAM: each
// cell's word and texel read from machine memory alone and its two bytes written one by one; the fast one
// reads the cell map and the texture in place and writes each run of drawn cells as one block per pixel row.
// sky_test.cpp runs both.
void draw_sky_cells_exact(Program& p, uint16_t page, uint16_t half, uint16_t scroll);
// The ridge onto `page`: three rows above each column's reference row in the ridge table.
void draw_ridge(Program& p, uint16_t page);
// The exact rule draw_ridge implements, and its way where the table is not in plain RAM or the page could
// reach it: column by column, each with its own plane selected; the fast one selects each plane once.
// sky_test.cpp runs both.
void draw_ridge_exact(Program& p, uint16_t page);

}  // namespace zorvante
