#pragma once
// Show step 11: a point-ring tunnel that becomes a blurred disc.
//
// 127 rings of 256 points (x, y byte pairs) are plotted into a 160x100 chunky buffer with a texel of the
// tunnel texture: the texture column runs around a ring, the row along the tunnel. The tunnel flies (rows
// move), spins (columns move) and bends (rings shift by sine windows), far rings darker. Holes are filled
// sideways and the buffer is shown at 2x4 pixels a cell. After 200 frames and a fade the same rings, squashed
// into a disc under a sine wave, are shown for 50 frames through a 16-neighbour blur on a blue ramp.
#include <array>
#include <cstdint>

namespace zorvante {

struct Program;

inline constexpr int k_tunnel_rings = 127;
inline constexpr int k_tunnel_points = k_tunnel_rings * 256;  // 32,512
inline constexpr uint16_t k_ring_points_bytes = 65'024;
inline constexpr int k_tunnel_buffer_stride = 256;
inline constexpr int k_tunnel_buffer_rows = 101;  // row 100 takes points but is never shown
// The blur reaches 4 cells above row 0 and 4 bytes before its first cell: zero rows in front of the buffer
// give those neighbours 0 without reading outside it.
inline constexpr int k_tunnel_guard_rows = 4;
inline constexpr uint16_t k_tunnel_phase_1_frames = 200;
inline constexpr uint16_t k_tunnel_phase_2_frames = 50;
// What is shown of the buffer: 100 rows of 160 cells for the tunnel, the disc's 85 rows from display row 10
// (byte 800 of the page) on.
inline constexpr int k_tunnel_shown_rows = 100;
inline constexpr int k_tunnel_shown_columns = 160;
inline constexpr int k_disc_rows = 85;
inline constexpr uint16_t k_disc_page_offset = 800;

struct TunnelState {
  // Kept across frames and phases.
  uint16_t tunnel_depth = 0;
  uint8_t tunnel_spin = 0;
  uint8_t shift_phase_x = 0;
  uint8_t shift_phase_y = 0;
  int16_t ring_offset_x = 0;
  int16_t ring_offset_y = 0;
  uint8_t ring_texel_row = 0;
  uint16_t ring_shade = 0;
  std::array<uint8_t, k_tunnel_rings> ring_shift_x{};
  std::array<uint8_t, k_tunnel_rings> ring_shift_y{};
  // The guard rows, then rows 0..100 of 256 bytes; columns 160..255 stay 0.
  std::array<uint8_t, (k_tunnel_guard_rows + k_tunnel_buffer_rows) * k_tunnel_buffer_stride> buffer_memory{};

  uint8_t* tunnel_row(int y) {
    return buffer_memory.data() + (k_tunnel_guard_rows + y) * k_tunnel_buffer_stride;
  }
  const uint8_t* tunnel_row(int y) const {
    return buffer_memory.data() + (k_tunnel_guard_rows + y) * k_tunnel_buffer_stride;
  }
};

void run_tunnel(Program& p);

// The pieces of a frame, in the order a frame runs them.
void clear_tunnel_rows(TunnelState& s);
void build_ring_shifts(TunnelState& s, const std::array<uint8_t, 256>& sine);
void plot_tunnel_rings(Program& p, TunnelState& s);
void fill_tunnel_gaps(TunnelState& s);
// The buffer's rows onto the page, each cell two pixels wide in planes 0 and 1 or 2 and 3 by its parity. The
// fast path writes the same bytes a pass per pair of planes, the cells of all rows in one write; its exact
// rule, pixel by pixel with the map mask set for each pixel as the show does, is tests/show/tunnel_exact.h,
// and tunnel_test.cpp runs both (the disc's blur summed cell by cell there).
void show_tunnel_buffer(Program& p, const TunnelState& s, uint16_t page);
void plot_disc_rings(Program& p, TunnelState& s);
// The disc's cells, each the average of its 16 neighbours, onto the page as show_tunnel_buffer shows cells.
void show_blurred_disc(Program& p, const TunnelState& s, uint16_t page);
// The exact rules the two plots implement, and their way for points or a texture not in plain RAM: every
// point and texel read from machine memory one by one; the fast ones read the points and the texture in place
// and shade a ring's texture row once for its points. tunnel_test.cpp runs both.
void plot_tunnel_rings_exact(Program& p, TunnelState& s);
void plot_disc_rings_exact(Program& p, TunnelState& s);
// The exact rule fill_tunnel_gaps implements, and its way without SSE2: cell by cell; the fast one fills
// sixteen cells at a time. tunnel_test.cpp runs both.
void fill_tunnel_gaps_exact(TunnelState& s);

}  // namespace zorvante
