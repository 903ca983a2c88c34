#pragma once
// The program's icon, drawn rather than stored: a chrome Z over the rings of the point-ring tunnel on a night
// blue tile. The window sets it, and the build writes it as PNG files for the desktop at every size it
// installs.
#include <cstdint>
#include <vector>

namespace zorvante {

// `size` x `size` pixels, row by row from the top, 4 bytes each: red, green, blue, alpha (straight alpha).
std::vector<uint8_t> draw_icon(int size);

}  // namespace zorvante
