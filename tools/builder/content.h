#pragma once
// The generators of the data file's pictures, textures, frames and blocks. Each returns the same bytes on
// every call; the properties the show relies on are listed with each and checked by checks.cpp.
#include <cstdint>
#include <vector>

#include "tools/builder/raster.h"

namespace zorvante::art {

// A sunlit ridge over a lake whose colour indices measure distance from the sun, under the grey-band
// colour map, so that sliding the palette sends rings of light out of the sun across sky and mountains.
Picture make_sweep_picture();
// Eight frames of a planet turning under its moon, each with its own colour map.
Picture make_planet_frame(int frame);  // 0 to 7
// The small emblem: indices are brightness, the colour map is the matching blue ramp.
Picture make_worm_emblem();
// The two captioned pictures (0: the monastery on the crag, 1: the ringed planet over the dunes), with
// entries 240 to 255 the caption's grey ramp.
Picture make_captioned_picture(int which);
// Seven frames of the moon's phases in 16 greys (indices 0 to 15, colour map grey 16 * i).
std::vector<Picture> make_moon_phases();
// The sunset grid under the turning logo; index 255 is left to the logo.
Picture make_logo_backdrop();
// The sky's lookup block: perspective map, ridge line and lightning path.
std::vector<uint8_t> make_sky_block();
// Tileable cloud texture; entries 48 to 53 dark for the ridge, 242 to 254 near white for the caption.
Picture make_sky_texture();
// Tileable panelled texture in indices 95 to 175 over a black-to-blue-grey brightness ramp.
Picture make_tunnel_texture();
// 127 rings of 256 points, (x, y) byte pairs.
std::vector<uint8_t> make_ring_points();
// The product name in red brush lettering on black, indices 0 to 16.
Picture make_lettering_texture();

// Packs a 16-grey frame two pixels to a byte, the first pixel in the low nibble.
std::vector<uint8_t> pack_nibbles(const Picture& frame);

}  // namespace zorvante::art
