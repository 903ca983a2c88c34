#include "show/captioned_pictures.h"

#include <array>
#include <cassert>

#include "display/text.h"
#include "program/program.h"
#include "program/resource_stream.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

constexpr uint16_t k_tga_header_bytes = 18;
constexpr uint16_t k_colour_map_bytes = 768;
constexpr uint16_t k_picture_bytes = 64'000;
constexpr uint16_t k_attribute_port = 0x3C0;
constexpr uint8_t k_crtc_max_scan_line = 0x09;
constexpr uint8_t k_display_enable_bit = 0x01;  // input status 1: set while the beam is outside the picture

uint16_t in_buffer(const Program& p, uint16_t paragraphs) {
  return uint16_t(p.globals.buffer_seg + paragraphs);
}

void read_picture(Program& p, uint16_t palette, uint16_t picture) {
  stream_skip(p, k_tga_header_bytes);  // the header is never examined
  stream_read(p, in_buffer(p, palette), 0, k_colour_map_bytes);
  stream_read(p, in_buffer(p, picture), 0, k_picture_bytes);
}

void reset_zoom(CaptionedPicturesState& s) {
  s.zoom = {k_captioned_first_factor, k_captioned_zoom_step, k_captioned_anchor_x};
}

void draw_caption(Program& p, const CaptionedPicturesState& s) {
  draw_text(p.machine, p.font, p.globals.draw_seg, s.caption_text, k_captioned_caption_dest);
}

// The colour map in the palette buffer becomes the fade's target in DAC form, written back over the buffer;
// the palette then rises from black to it in 64 retrace-paced steps.
void fade_in_to(Program& p, CaptionedPicturesState& s, uint16_t palette) {
  Memory& memory = p.machine.memory();
  std::array<uint8_t, k_colour_map_bytes> colour_map{};
  memory.read_block(in_buffer(p, palette), 0, colour_map);
  fade_in_palette(p.machine, colour_map, s.current_palette);
  memory.write_block(in_buffer(p, palette), 0, palette_of(colour_map));
  memory.write_block(in_buffer(p, k_captioned_current_palette), 0, s.current_palette);
}

void fade_out(Program& p, CaptionedPicturesState& s) {
  fade_out_palette(p.machine, s.current_palette);
  p.machine.memory().write_block(in_buffer(p, k_captioned_current_palette), 0, s.current_palette);
}

void show_drawn_page(Program& p) {
  show_page(p.machine, uint16_t((p.globals.draw_seg - k_video_seg) * 16));
}

// One picture's zoom, a frame per refresh at most: each frame is drawn after the retrace has ended, then
// shown. Returns once the zoom reports that it has finished.
void zoom_loop(Program& p, CaptionedPicturesState& s, uint16_t picture) {
  Machine& m = p.machine;
  for (;;) {
    wait_retrace(m);
    m.poll_in8_until(k_input_status_1, k_display_enable_bit, 0);
    if (draw_zoom_frame(p, s.zoom, in_buffer(p, picture)) == ZoomResult::finished) return;
    draw_caption(p, s);
    show_drawn_page(p);
    ++s.loop_frames_shown;
    check_esc(p);
  }
}

}  // namespace

void run_captioned_pictures(Program& p) {
  Machine& m = p.machine;
  CaptionedPicturesState& s = p.show->captioned_pictures;
  s.caption_text = k_captioned_first_caption;
  s.loop_frames_shown = 0;

  set_black_palette(m);
  read_picture(p, k_captioned_first_palette, k_captioned_first_picture);
  read_picture(p, k_captioned_second_palette, k_captioned_second_picture);

  // Every step hands over with draw_seg at the first page, so 64 KB from it is the whole window.
  assert(p.globals.draw_seg == k_video_seg);
  m.memory().fill(p.globals.draw_seg, 0, 0x10000, 0);  // through whatever map mask the last step left
  set_unchained_mode(m);
  // Double scan off, two scan lines per row: the 200 rows still fill the screen.
  m.out8(k_crtc_index, k_crtc_max_scan_line);
  const uint8_t max_scan_line = m.in8(k_crtc_data);
  m.out8(k_crtc_data, uint8_t((max_scan_line & 0x60) | 1));

  // Attribute palette registers to the identity; reading input status 1 first puts the flip-flop on the
  // index, and the last write (palette address source) turns the display back on.
  m.in8(k_input_status_1);
  for (uint8_t i = 0; i < 16; ++i) {
    m.out8(k_attribute_port, i);
    m.out8(k_attribute_port, i);
  }
  m.out8(k_attribute_port, 0x20);

  clear_page(m, p.globals.draw_seg, 0x10000);

  // Toggled once here and once by every zoom frame, the first frame lands on the page draw_seg named on
  // entry. Both pages get a captioned frame, so whichever page the last step left displayed shows the picture
  // as the palette comes up.
  reset_zoom(s);
  p.globals.draw_seg ^= k_page_toggle;
  for (int i = 0; i < 2; ++i) {
    draw_zoom_frame(p, s.zoom, in_buffer(p, k_captioned_first_picture));
    draw_caption(p, s);
  }
  fade_in_to(p, s, k_captioned_first_palette);
  zoom_loop(p, s, k_captioned_first_picture);

  reset_zoom(s);
  fade_out(p, s);
  s.caption_text = k_captioned_second_caption;
  reset_zoom(s);
  // This frame lands on the page on display, but while the palette is black.
  draw_zoom_frame(p, s.zoom, in_buffer(p, k_captioned_second_picture));
  draw_caption(p, s);
  fade_in_to(p, s, k_captioned_second_palette);
  draw_caption(p, s);
  show_drawn_page(p);
  check_esc(p);
  zoom_loop(p, s, k_captioned_second_picture);

  fade_out(p, s);
  p.globals.draw_seg = k_video_seg;
  clear_page(m, k_video_seg, 0x10000);
  show_page(m, 0);
}

}  // namespace zorvante
