#pragma once
// Show step 6: two full-screen pictures, one after the other, each slowly zooming in towards its top-right
// quarter with a one-word caption drawn over every frame at the lower left; the palette fades in at the start
// of each picture and out at its end.
#include <cstdint>
#include <string_view>

#include "display/display.h"
#include "show/picture_zoom.h"

namespace zorvante {

struct Program;

// Where the step keeps its pictures and palettes in the general buffer, in paragraphs from buffer_seg (byte
// offsets 0, 64,000, 128,000, 128,768 and 129,536).
inline constexpr uint16_t k_captioned_first_picture = 0;
inline constexpr uint16_t k_captioned_second_picture = 4000;
inline constexpr uint16_t k_captioned_first_palette = 8000;
inline constexpr uint16_t k_captioned_second_palette = 8048;
inline constexpr uint16_t k_captioned_current_palette = 8096;

// The caption's top-left corner: row 160, pixel column 8.
inline constexpr uint16_t k_captioned_caption_dest = 160 * 80 + 2;
inline constexpr std::string_view k_captioned_first_caption = "PELGRIMSANTOU";
inline constexpr std::string_view k_captioned_second_caption = "BASMUTER";

inline constexpr uint16_t k_captioned_first_factor = 65408;
inline constexpr uint16_t k_captioned_zoom_step = 128;
inline constexpr uint16_t k_captioned_anchor_x = 160;  // the view keeps the picture's right edge

struct CaptionedPicturesState {
  ZoomState zoom;  // one record for both pictures, reset before each
  std::string_view caption_text = k_captioned_first_caption;
  Palette current_palette{};  // what the fades step and upload
  int loop_frames_shown = 0;  // frames the loop showed, both pictures together
};

void run_captioned_pictures(Program& p);

}  // namespace zorvante
