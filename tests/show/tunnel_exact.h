#pragma once
// The exact rules show_tunnel_buffer and show_blurred_disc implement, for the test that runs both on the same
// buffer and pages (tunnel_test.cpp): pixel by pixel, the map mask set for each pixel as the show does, and
// each of the disc's cells summed on its own.
#include <cstddef>
#include <cstdint>

#include "program/program.h"
#include "show/effects_group/group_state.h"
#include "show/effects_group/tunnel.h"

namespace zorvante::testing {

// Rows of 160 pixels onto the page two pixels a byte, pixel n = 160 y + x in planes 0 and 1 or 2 and 3 by its
// parity, at byte first_byte + n / 2: pixel by pixel with the map mask set for each, as the show does.
template <typename Pixel>
void write_pair_plane_pixels(Machine& m, uint16_t page, uint16_t first_byte, int rows, Pixel&& pixel) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < k_tunnel_shown_columns; ++x) {
      const uint16_t n = uint16_t(k_tunnel_shown_columns * y + x);
      select_pair_planes(m, n);
      m.memory().write8(page, uint16_t((n >> 1) + first_byte), pixel(y, x));
    }
  }
}

// The disc's cell (y, x): the average of its 16 neighbours, four each way, without the cell itself; past
// either side of a row lie zero bytes of the buffer (or of the guard rows in front of row 0).
inline uint8_t blurred_cell(const TunnelState& s, int y, int x) {
  const auto& b = s.buffer_memory;
  constexpr std::size_t k_row = k_tunnel_buffer_stride;
  const std::size_t c = std::size_t(k_tunnel_guard_rows + y) * k_row + std::size_t(x);
  const unsigned sum = unsigned(b[c - 1]) + b[c + 1] + b[c - 2] + b[c + 2] + b[c - 3] + b[c + 3] + b[c - 4] +
                       b[c + 4] + b[c - k_row] + b[c + k_row] + b[c - 2 * k_row] + b[c + 2 * k_row] +
                       b[c - 3 * k_row] + b[c + 3 * k_row] + b[c - 4 * k_row] + b[c + 4 * k_row];
  return uint8_t(sum >> 4);
}

inline void show_tunnel_buffer_exact(Program& p, const TunnelState& s, uint16_t page) {
  write_pair_plane_pixels(p.machine, page, 0, k_tunnel_shown_rows,
                          [&](int y, int x) { return s.tunnel_row(y)[x]; });
}

inline void show_blurred_disc_exact(Program& p, const TunnelState& s, uint16_t page) {
  write_pair_plane_pixels(p.machine, page, k_disc_page_offset, k_disc_rows,
                          [&](int y, int x) { return blurred_cell(s, y, x); });
}

}  // namespace zorvante::testing
