#pragma once
// Show step 12: a logo warped by sine waves.
//
// A 256x256 texture is drawn column by column into a full-width band of 120 rows (display rows 50..169): the
// texture step across varies from column to column, the step down varies from row to row with a phase of
// each column's own, and every row adds a sine wobble to the texture column. The phases move every frame,
// so the logo stretches, squeezes and ripples. 200 frames, then the group's fade.
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr uint16_t k_texture_band_frames = 200;
inline constexpr int k_band_first_row = 50;
inline constexpr int k_band_rows = 120;

struct TextureBandState {
  // Kept from frame to frame; the phases of one frame start from these.
  uint16_t warp_u_phase_base = 0;
  uint16_t warp_v_seed_base = 0;
  uint16_t wobble_base = 0;  // + 2 a column, never reset
};

void run_texture_band(Program& p);

// One frame's band into the page, from the texture in the general buffer.
void draw_texture_band(Program& p, TextureBandState& s, uint16_t page);
// The exact rule draw_texture_band implements, and its way for a texture not in plain RAM: column by column,
// the column's plane selected, pixel by pixel. texture_band_test.cpp runs both.
void draw_texture_band_exact(Program& p, TextureBandState& s, uint16_t page);

}  // namespace zorvante
