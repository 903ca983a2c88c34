#pragma once
// The display operations every show step uses on the VGA in Mode X: 320x200 in 256 colours, unchained, pixel
// (x, y) in plane x mod 4 at byte y * 80 + x / 4 of its page. Each writes the registers the way the show's
// own copies do; the variants some steps need are parameters here.
#include <array>
#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace zorvante {

// 256 DAC entries of red, green, blue, 6 bits each.
using Palette = std::array<uint8_t, 768>;
// A TGA colour map as read: 256 entries of blue, green, red, 8 bits each.
using ColourMap = std::span<const uint8_t, 768>;

inline constexpr uint16_t k_page_bytes = 16'000;
inline constexpr uint16_t k_video_seg = 0xA000;
inline constexpr uint16_t k_page_toggle = 0x3E8;
inline constexpr uint16_t k_sequencer_index = 0x3C4;
inline constexpr uint16_t k_sequencer_data = 0x3C5;
inline constexpr uint16_t k_crtc_index = 0x3D4;
inline constexpr uint16_t k_crtc_data = 0x3D5;
inline constexpr uint16_t k_graphics_index = 0x3CE;
inline constexpr uint16_t k_dac_read_index = 0x3C7;
inline constexpr uint16_t k_dac_write_index = 0x3C8;
inline constexpr uint16_t k_dac_data = 0x3C9;
inline constexpr uint16_t k_input_status_1 = 0x3DA;
inline constexpr uint8_t k_retrace_bit = 0x08;

void set_unchained_mode(Machine& m);
// Return at the start (or the end) of the next vertical retrace.
void wait_retrace(Machine& m);
void wait_retrace_end(Machine& m);
void set_plane_mask(Machine& m, uint8_t mask);
// The page starting at `start` (a byte offset into the planes) is displayed from the next refresh on.
void show_page(Machine& m, uint16_t start);
// Zero bytes from segment:0 with all four planes enabled; 65,536 clears all of video memory.
void clear_page(Machine& m, uint16_t segment, uint32_t count);

// The DAC value of a colour map: the order reversed, each component shifted right by 2.
Palette palette_of(ColourMap colour_map);
void upload_palette(Machine& m, ColourMap colour_map);
void upload_dac(Machine& m, const Palette& palette, int entries = 256);
void set_black_palette(Machine& m);
void set_white_palette(Machine& m);
// 64 retrace-paced steps from black up to the colour map; `current` keeps the palette reached. `entries` is
// how many entries from 0 each step writes (the logo picture keeps entry 255 for itself).
void fade_in_palette(Machine& m, ColourMap colour_map, Palette& current, int entries = 256);
// 64 retrace-paced steps from `current` down to black.
void fade_out_palette(Machine& m, Palette& current);
// Entries 240 to 255 get the greys 0, 4, ..., 60.
void upload_grey_ramp(Machine& m);
// Entries 240 to 255 one level toward black, read back from the DAC.
void fade_step_top16(Machine& m);

}  // namespace zorvante
