/*
 * Turns a gathered InspectorState, the shown VgaFrame and the machine's video memory into one
 * fixed-size RGBA picture, and tells what lies under a point of it. InspectorPicture::draw gathers
 * the state and calls draw_inspector, which sizes the image, fills the background and then lets
 * one function per part paint through a shared Canvas. Drawing and hovering use the same
 * inspector_layout constants in opposite directions, so a change to how a part is laid out must be
 * made in both. Hovering also reads video memory live, so it agrees with the picture only while
 * the machine is still at the frame that was drawn.
 */
#include "session/inspector_view.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "display/display.h"
#include "session/controls.h"
#include "session/inspector_font.h"
#include "session/picture.h"
#include "session/show_step_names.h"
#include "session/start_at.h"

namespace zorvante {

namespace {

namespace layout = inspector_layout;

struct Rgb {
  uint8_t r, g, b;
};

// A pixel with the bytes red, green, blue, alpha in memory order, whatever the host's byte order.
uint32_t pack(Rgb c) {
  const uint8_t bytes[4] = {c.r, c.g, c.b, 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, sizeof pixel);
  return pixel;
}

// Converts the DAC's three 6-bit components per entry into ready pixels, so drawing a dot is one
// table lookup. Entry 37 is read from bytes 111 to 113: 63 12 0 becomes 255, 49, 0.
std::array<uint32_t, 256> palette_of(const std::array<uint8_t, 768>& dac) {
  std::array<uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = pack({dac_to_8bit(dac[3 * i]), dac_to_8bit(dac[3 * i + 1]), dac_to_8bit(dac[3 * i + 2])});
  return palette;
}

constexpr Rgb k_background{16, 16, 24};
constexpr Rgb k_text{200, 200, 200};
constexpr Rgb k_label{130, 136, 160};
constexpr Rgb k_bright{255, 255, 255};
constexpr Rgb k_beat{230, 200, 120};  // row numbers on the beat (every fourth row)
constexpr Rgb k_playing_bar{40, 48, 120};
constexpr Rgb k_shown_mark{64, 224, 64};
constexpr Rgb k_drawn_mark{255, 160, 32};
constexpr Rgb k_meter_on{64, 200, 96};
constexpr Rgb k_meter_off{48, 48, 60};
constexpr Rgb k_no_picture{56, 56, 64};

// Paints into an image it borrows, which must outlive it and already have its pixels allocated.
// fill, frame and text clip to the image; writes through the pointer from row() do not, so callers
// of row() rely on the layout lying inside the picture.
class Canvas {
 public:
  explicit Canvas(RgbaImage& image) : image_(image) {}

  void fill(const InspectorRect& r, Rgb c) { fill(r, pack(c)); }
  void fill(const InspectorRect& r, uint32_t pixel) {
    // The rectangle is cut to the image on all four sides. One lying wholly off the left or right
    // ends up with x1 below x0, which the max below turns into a count of zero.
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, image_.width);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.height, image_.height);
    for (int y = y0; y < y1; ++y) std::fill_n(row(y) + x0, std::max(x1 - x0, 0), pixel);
  }
  // A frame `thickness` dots wide just outside `r`.
  void frame(const InspectorRect& r, int thickness, Rgb c) {
    // The top and bottom strips take the corners and the side strips only the height of `r`. Round
    // a 320x200 rectangle with thickness 2 that is two strips of 324x2 and two of 2x200.
    const int t = thickness;
    fill({r.x - t, r.y - t, r.width + 2 * t, t}, c);
    fill({r.x - t, r.y + r.height, r.width + 2 * t, t}, c);
    fill({r.x - t, r.y, t, r.height}, c);
    fill({r.x + r.width, r.y, t, r.height}, c);
  }
  // Text from (x, y), the top left of its first cell; returns the x after it.
  int text(int x, int y, std::string_view s, Rgb c) {
    // A letter that does not fit the image entirely is left out rather than cut, but x still
    // advances, so the rest of the line keeps its columns.
    const uint32_t ink = pack(c);
    for (const char ch : s) {
      const InspectorGlyph& glyph = inspector_glyph(ch);
      if (x >= 0 && x + k_inspector_glyph_width <= image_.width && y >= 0 &&
          y + k_inspector_glyph_height <= image_.height)
        for (int r = 0; r < k_inspector_glyph_height; ++r) {
          // Bit 4 is the leftmost dot and each shift brings the next dot to it. The cast back to 8
          // bits drops what leaves the top, so the loop ends once no bits are left: 0x11 inks dots
          // 0 and 4.
          uint8_t bits = glyph[std::size_t(r)];
          uint32_t* out = row(y + r) + x;
          for (int dot = 0; bits; ++dot, bits = uint8_t(bits << 1))
            if (bits & 0x10) out[dot] = ink;
        }
      x += k_inspector_glyph_width;
    }
    return x;
  }
  // No range check: y must be a row of the image.
  uint32_t* row(int y) { return image_.pixels.data() + std::size_t(y) * std::size_t(image_.width); }

 private:
  RgbaImage& image_;
};

// printf into a std::string, for the panels' aligned columns.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  // vsnprintf cuts longer results to 255 characters and still terminates them, so an overlong line
  // loses its end instead of overrunning the buffer.
  char buffer[256];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// A line of text panel `r`, from its top.
struct Panel {
  Canvas& canvas;
  InspectorRect r;
  int line = 0;
  // Writes on the current line without leaving it, so several pieces can share a line at different
  // columns; add() writes one piece and moves on. Columns count letters, not dots.
  int text(std::string_view s, Rgb c = k_text, int column = 0) {
    return canvas.text(r.x + column * k_inspector_glyph_width, y(), s, c);
  }
  // Lines are not checked against the height of `r`, so the layout has to give each panel enough
  // room. The music panel needs 2 + 31 lines, 330 of its 350 dots.
  int y() const { return r.y + line * layout::k_line_height; }
  void next() { ++line; }
  void add(std::string_view s, Rgb c = k_text) {
    text(s, c);
    next();
  }
};

std::string page_name(uint16_t offset) {
  for (int i = 0; i < 2; ++i)
    if (k_inspector_page_offsets[i] == offset) return format("0x%04X (page %d)", offset, i);
  return format("0x%04X", offset);
}

void draw_header(Canvas& c, const InspectorState& s) {
  std::string line =
      format("frame %llu  %s", static_cast<unsigned long long>(s.frame), frame_time_text(s.frame).c_str());
  if (!s.step_name.empty())
    line += format("  step %d %.*s", s.step, int(s.step_name.size()), s.step_name.data());
  // Counts from 0: frame 130 of a step that began at frame 100 prints 30. A frame before the
  // step's first gets no count, since the difference would print as a huge unsigned number.
  if (s.step_first_frame && s.frame >= *s.step_first_frame)
    line +=
        format("  frame %llu of the step", static_cast<unsigned long long>(s.frame - *s.step_first_frame));
  c.text(8, 6, line, k_bright);
}

void draw_picture(Canvas& c, const VgaFrame& shown) {
  const InspectorRect& r = layout::k_picture;
  c.frame(r, 1, k_label);
  if (!shown.has_picture || !shown.graphics) {
    c.fill(r, k_no_picture);
    c.text(r.x + 8, r.y + 8, shown.has_picture ? "text mode" : "no picture", k_text);
    return;
  }
  // The picture uses the DAC stored with the shown frame, whereas the video memory and DAC parts
  // use the one in the state.
  const std::array<uint32_t, 256> palette = palette_of(shown.dac);
  for (int y = 0; y < VgaFrame::k_scanlines; ++y) {
    const uint8_t* in = shown.pixels.data() + y * VgaFrame::k_width;
    for (int sy = 0; sy < layout::k_picture_scale_y; ++sy) {
      uint32_t* out = c.row(r.y + y * layout::k_picture_scale_y + sy) + r.x;
      for (int x = 0; x < VgaFrame::k_width; ++x)
        for (int sx = 0; sx < layout::k_picture_scale_x; ++sx) *out++ = palette[in[x]];
    }
  }
}

// The parts of video memory from `first` to `end` (addresses, wrapping at 64 KB unless the range is the whole
// of it) on the layout, as whole rows: a frame around each.
void mark_range(Canvas& c, uint32_t first, uint32_t end, int thickness, Rgb colour) {
  // Marks the part of [from, to) that falls in each region, so a range crossing a region's end
  // gets a frame in both.
  const auto mark = [&](uint32_t from, uint32_t to) {
    for (const layout::VideoMemoryRegion& region : layout::k_video_memory) {
      const uint32_t a = std::max(from, region.first_address), b = std::min(to, region.end_address);
      if (a >= b) continue;
      // The first row is rounded down and the last up, so a partly covered row is framed whole.
      // Addresses 100 to 250 of page 0 give row0 = 1 and row1 = 4, which frames rows 1 to 3.
      const int row0 = int((a - region.first_address) / layout::k_row_addresses);
      const int row1 =
          int((b - region.first_address + layout::k_row_addresses - 1) / layout::k_row_addresses);
      c.frame(
          {region.rect.x, region.rect.y + row0, region.rect.width, std::min(row1, region.rect.height) - row0},
          thickness, colour);
    }
  };
  if (end <= 0x10000) {
    mark(first, end);
  } else {
    // A page of 16,000 bytes at 0xF000 ends at 0x12E80, so it is marked as 0xF000 to 0xFFFF and
    // again as 0x0000 to 0x2E7F.
    mark(first, 0x10000);
    mark(0, end - 0x10000);
  }
}

void draw_video_memory(Canvas& c, const InspectorState& s, const Vga& vga) {
  const std::array<uint32_t, 256> palette = palette_of(s.dac);
  c.text(8, 428, "video memory: 4 planes of 64 KB as Mode X rows of 80 addresses (320 pixels)", k_label);
  for (const layout::VideoMemoryRegion& region : layout::k_video_memory) {
    for (int row = 0; row < region.rect.height; ++row) {
      const uint32_t first = region.first_address + uint32_t(row) * layout::k_row_addresses;
      // Four pixels per address, one from each plane. Only the last row of the last region is
      // short: it starts at 0xFFF0, so 16 addresses give 64 pixels and the other 256 are filled
      // with background.
      const int pixels = 4 * int(std::min<uint32_t>(region.end_address - first, layout::k_row_addresses));
      uint32_t* out = c.row(region.rect.y + row) + region.rect.x;
      // The low two bits of i choose the plane and the rest the address: pixel 7 of page 0's row 2
      // is plane 3 of address 161.
      for (int i = 0; i < pixels; ++i)
        out[i] = palette[vga.plane_byte(i & 3, uint16_t(first + uint32_t(i >> 2)))];
      std::fill(out + pixels, out + region.rect.width, pack(k_background));  // past the end of the planes
    }
  }
  // The page shown is the rows the CRTC scans out from the start address; the page drawn is 16,000 bytes.
  const int scan_per_row = (s.vga.max_scan_line + 1) * (s.vga.double_scan ? 2 : 1);
  // With max_scan_line 1 and no double scan a row takes 2 scanlines, so 400 scanlines show 200
  // rows; with 3 they show 100. The division rounds up to count a last row that is only partly
  // shown.
  const uint32_t rows_shown = uint32_t((VgaFrame::k_scanlines + scan_per_row - 1) / scan_per_row);
  // The row offset counts in units of two addresses, so 40 means 80. The minimum of 1 keeps a row
  // offset of 0 from giving an empty range, which would draw no frame.
  const uint32_t pitch = std::max<uint32_t>(uint32_t(s.vga.row_offset) * 2, 1);
  // The drawn page's frame is 4 dots wide, so where the two pages are one its outer half shows round the
  // shown page's 2.
  mark_range(c, s.pages.drawn, s.pages.drawn + k_page_bytes, 4, k_drawn_mark);
  // Marks are drawn after the memory rows because a page that starts inside a region has its frame
  // on top of that region's pixels. The limit of 0x10000 stops a large pitch from marking more
  // than one lap of memory.
  mark_range(c, s.pages.shown, s.pages.shown + std::min<uint32_t>(rows_shown * pitch, 0x10000), 2,
             k_shown_mark);
  for (std::size_t i = 0; i < layout::k_video_memory.size(); ++i) {
    const layout::VideoMemoryRegion& region = layout::k_video_memory[i];
    // Twelve dots up leaves room for the 8-dot letters and, under them, the 4-dot frame of the
    // drawn page.
    const int y = region.rect.y - 12;
    int x = region.rect.x;
    if (i < 2)
      x = c.text(x, y, format("page %zu  0x%04X", i, region.first_address), k_label);
    else
      x = c.text(x, y, format("0x%04X-0x%04X", region.first_address, region.end_address - 1), k_label);
    // Only a page starting exactly at the region's first address is named here; any other start
    // shows by its frame alone. x moves on after "shown", so both words fit when the two pages are
    // one.
    if (s.pages.shown == region.first_address) x = c.text(x, y, "  shown", k_shown_mark);
    if (s.pages.drawn == region.first_address) c.text(x, y, "  drawn", k_drawn_mark);
  }
  c.text(8, 900, "green: the page shown (from the start address)  orange: the page being drawn", k_label);
}

void draw_dac(Canvas& c, const InspectorState& s) {
  const InspectorRect& r = layout::k_dac;
  c.text(r.x, 8, "DAC: entry 16 row + column", k_label);
  const std::array<uint32_t, 256> palette = palette_of(s.dac);
  // The cells leave one-dot gaps and fill_background skips this rectangle, so it is cleared here.
  c.fill(r, k_background);
  // Entry 37 is row 2, column 5, so its cell starts at x = 672 + 70, y = 20 + 28.
  // inspector_dac_entry_at reverses this.
  for (int entry = 0; entry < 256; ++entry)
    c.fill({r.x + entry % 16 * layout::k_dac_cell_pitch, r.y + entry / 16 * layout::k_dac_cell_pitch,
            layout::k_dac_cell_size, layout::k_dac_cell_size},
           palette[std::size_t(entry)]);
}

void draw_registers(Canvas& c, const InspectorState& s) {
  Panel p{c, layout::k_registers};
  // fill_background leaves the panels out, so each panel clears its own rectangle first; otherwise
  // the previous frame's letters would show through the new ones.
  c.fill(p.r, k_background);
  const InspectorVga& v = s.vga;
  p.add("VGA", k_label);
  p.add(format("start address  0x%04X", v.start_address));
  p.add(format("line compare   0x%03X (%d)", v.line_compare, v.line_compare));
  p.add(format("max scan line  %d  double scan %s", v.max_scan_line, v.double_scan ? "on" : "off"));
  p.add(format("row offset     0x%02X (%d bytes a row)", v.row_offset, 2 * v.row_offset));
  p.add(format("pel panning    %d", v.pel_panning));
  p.add(format("map mask       0x%02X", v.map_mask));
  p.add(format("memory mode    0x%02X  chain-4 %s", v.memory_mode, (v.memory_mode & 0x08) ? "on" : "off"));
  p.add(format("read map       plane %d", v.read_map_select & 3));
  p.add(format("mode           %s  display %s", v.graphics_mode ? "graphics" : "text",
               v.display_on ? "on" : "off"));
  p.add(format("beam           line %d  retrace %s  blanked %s", v.scanline,
               v.vertical_retrace ? "yes" : "no", v.display_blanked ? "yes" : "no"));
  p.add(format("input status 1 0x%02X", v.input_status_1));
  p.next();
  // Label and value share a line: text() stays on it, and the value starts 15 letters in.
  p.text("shown page", k_shown_mark);
  p.text(page_name(s.pages.shown), k_text, 15);
  p.next();
  p.text("drawn page", k_drawn_mark);
  p.text(page_name(s.pages.drawn) +
             (s.pages.drawn_source == DrawnPageSource::page_toggle ? "  by page_toggle" : "  by draw_seg"),
         k_text, 15);
  p.next();
}

void draw_music(Canvas& c, const InspectorState& s) {
  Panel p{c, layout::k_music};
  c.fill(p.r, k_background);
  const InspectorMusic& m = s.music;
  if (!m.playing) {
    p.add("music: none playing", k_label);
    return;
  }
  // The row is -1 before the first one plays; the heading shows that as 00.
  p.add(format("music  song %d  order %02d/%02d  pattern %d  row %02d  speed %d  %d bpm", m.song, m.order,
               m.song_length, m.pattern, std::max(m.row, 0), m.speed, m.bpm),
        k_label);
  if (m.pattern < 0) {
    p.add("no pattern in memory", k_label);
    return;
  }
  std::string header = "row";
  for (int ch = 0; ch < m.channel_count; ++ch) header += format("  channel %-2d", ch + 1);
  p.add(header, k_label);
  // The playing row always lands on the same line, with the pattern scrolling past it. Rows
  // outside the pattern still take a blank line: at row 3 the window runs from -12 to 18 and its
  // first 12 lines stay empty.
  for (int row = m.row - layout::k_rows_around; row <= m.row + layout::k_rows_around; ++row) {
    if (row >= 0 && row < k_pattern_rows) {
      const bool playing = row == m.row;
      // The bar must come before the text it lies under. It starts 2 dots left of the panel, on
      // dots that fill_background restores at the next draw.
      if (playing) c.fill({p.r.x - 2, p.y() - 1, p.r.width, layout::k_line_height}, k_playing_bar);
      int x = p.text(format("%02d ", row), playing ? k_bright : row % 4 == 0 ? k_beat : k_label);
      for (int ch = 0; ch < m.channel_count; ++ch)
        x = c.text(x, p.y(), "  " + cell_text(m.rows[std::size_t(row)][std::size_t(ch)]),
                   playing ? k_bright : k_text);
    }
    p.next();
  }
}

void draw_voices(Canvas& c, const InspectorState& s) {
  Panel p{c, layout::k_voices};
  c.fill(p.r, k_background);
  const InspectorVoices& v = s.voices;
  if (!v.card) {
    p.add("voices: no sound card", k_label);
    return;
  }
  p.add(format("voices  %zu the player drives, of %d active  %d Hz  chip sample %lld", v.voices.size(),
               v.active_voices, v.rate_hz, static_cast<long long>(v.chip_sample)),
        k_label);
  constexpr int k_meter_width = 100;
  // Each voice takes two lines, even when no music channel matches it and the second stays blank,
  // so the voices keep an even spacing.
  for (std::size_t i = 0; i < v.voices.size(); ++i) {
    const InspectorVoice& x = v.voices[i];
    int at = p.text(format("%zu  fc 0x%04X %6d Hz  vol 0x%03X ", i, x.frequency, x.frequency_hz, x.volume),
                    x.playing ? k_text : k_label);
    const int meter_y = p.y() + 1;
    // Thousandths scaled to the 100-dot meter, rounded down: 734 lights 73 dots. The unlit bar is
    // drawn at full width first and the lit part over it.
    const int lit = x.meter_permille * k_meter_width / 1000;
    c.fill({at, meter_y, k_meter_width, 6}, k_meter_off);
    c.fill({at, meter_y, lit, 6}, k_meter_on);
    at += k_meter_width;
    c.text(at, p.y(),
           format("  %6lld/%-6u %s %s", static_cast<long long>(x.offset), x.length,
                  x.looping ? "loop" : "once", x.playing ? "playing" : "stopped"),
           x.playing ? k_text : k_label);
    p.next();
    if (i < std::size_t(s.music.channel_count)) {
      const InspectorChannel& ch = s.music.channels[i];
      p.text(format("   %.3s period %3d  sample %02X  effect %X%02X  volume %2d  pan %d",
                    note_name(ch.period).data(), ch.period, ch.sample, ch.effect & 0x0F, ch.parameter,
                    ch.volume, x.pan),
             k_label);
    }
    p.next();
  }
}

void draw_step(Canvas& c, const InspectorState& s) {
  Panel p{c, layout::k_step};
  c.fill(p.r, k_background);
  if (s.step_name.empty()) {
    p.add("step: none yet", k_label);
    return;
  }
  // The name is a view with an explicit length, so it is printed with %.*s, which does not need a
  // terminating zero.
  std::string line = format("step %d %.*s", s.step, int(s.step_name.size()), s.step_name.data());
  if (s.step_first_frame)
    line += format("  from frame %llu", static_cast<unsigned long long>(*s.step_first_frame));
  p.add(line, k_label);
  // Names are padded to 20 letters to line up the values; a longer name is printed whole and
  // pushes its value right.
  for (const StepValue& v : s.step_values)
    p.add(format("%-20.*s %lld", int(v.name.size()), v.name.data(), static_cast<long long>(v.value)));
}

// The background everywhere but in the parts that cover every dot of their own rectangles (the picture, video
// memory) or clear them (the DAC and the text panels): each dot is written once.
void fill_background(Canvas& c) {
  // The size must equal the six fixed parts plus the video memory regions added below.
  std::array<InspectorRect, 10> covered{layout::k_picture, layout::k_dac,    layout::k_registers,
                                        layout::k_music,   layout::k_voices, layout::k_step};
  std::size_t count = 6;
  for (const layout::VideoMemoryRegion& region : layout::k_video_memory) covered[count++] = region.rect;
  // The sweep below only moves right, so it needs the rectangles by their left edge; out of order,
  // it would paint across one it had not reached yet. Those with equal x may come in either order,
  // as none of them share a scanline.
  std::sort(covered.begin(), covered.end(),
            [](const InspectorRect& a, const InspectorRect& b) { return a.x < b.x; });
  const uint32_t background = pack(k_background);
  for (int y = 0; y < layout::k_height; ++y) {
    uint32_t* row = c.row(y);
    int x = 0;
    // x is the first dot not yet accounted for. On row 30 the picture, DAC and registers cover 8
    // to 647, 672 to 895 and 912 to 1271, so the gaps filled are 0 to 7, 648 to 671, 896 to 911
    // and, after the loop, 1272 to 1279.
    for (const InspectorRect& r : covered) {
      if (y < r.y || y >= r.y + r.height) continue;
      if (r.x > x) std::fill(row + x, row + r.x, background);
      x = std::max(x, r.x + r.width);
    }
    if (x < layout::k_width) std::fill(row + x, row + layout::k_width, background);
  }
}

// Gives the raw 6-bit components from the state's DAC. The picture's hover text formats its own,
// because its colours come from the shown frame's DAC.
std::string entry_text(const InspectorState& s, int entry) {
  const std::size_t i = 3 * std::size_t(entry);
  return format("entry %d: %d %d %d", entry, s.dac[i], s.dac[i + 1], s.dac[i + 2]);
}

}  // namespace

void draw_inspector(const InspectorState& state, const VgaFrame& shown, const Machine& machine,
                    RgbaImage& out) {
  // An image already of the right size is reused without clearing, since the calls below overwrite
  // every dot.
  if (out.width != layout::k_width || out.height != layout::k_height) {
    out.width = layout::k_width;
    out.height = layout::k_height;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height), 0);
  }
  Canvas c(out);
  // Has to come first: the header, labels and page frames lie on the background it paints.
  fill_background(c);
  draw_header(c, state);
  draw_picture(c, shown);
  draw_video_memory(c, state, machine.vga());
  draw_dac(c, state);
  draw_registers(c, state);
  draw_music(c, state);
  draw_voices(c, state);
  draw_step(c, state);
}

std::optional<int> inspector_dac_entry_at(int x, int y) {
  const InspectorRect& r = layout::k_dac;
  if (!r.contains(x, y)) return std::nullopt;
  // Point (745, 50) is 73 dots across and 30 down, so column 5, row 2, entry 37. At x = 755 the
  // remainder is 13, which is the gap.
  const int column = (x - r.x) / layout::k_dac_cell_pitch, row = (y - r.y) / layout::k_dac_cell_pitch;
  // The gap between cells belongs to no entry.
  if ((x - r.x) % layout::k_dac_cell_pitch >= layout::k_dac_cell_size ||
      (y - r.y) % layout::k_dac_cell_pitch >= layout::k_dac_cell_size)
    return std::nullopt;
  return 16 * row + column;
}

std::optional<InspectorHover> inspector_hover(const InspectorState& state, const VgaFrame& shown,
                                              const Machine& machine, int x, int y) {
  if (const std::optional<int> entry = inspector_dac_entry_at(x, y))
    return InspectorHover{*entry, entry_text(state, *entry)};
  const InspectorRect& picture = layout::k_picture;
  // Over a grey picture area this falls through, and as no memory region overlaps it the result is
  // empty.
  if (picture.contains(x, y) && shown.has_picture && shown.graphics) {
    // Undoes the scaling of draw_picture: point (248, 77) is pixel 120 of scanline 57.
    const int px = (x - picture.x) / layout::k_picture_scale_x,
              line = (y - picture.y) / layout::k_picture_scale_y;
    const int entry = shown.pixels[std::size_t(line * VgaFrame::k_width + px)];
    const std::size_t i = 3 * std::size_t(entry);
    return InspectorHover{entry, format("frame %d,%d entry %d: %d %d %d", px, line, entry, shown.dac[i],
                                        shown.dac[i + 1], shown.dac[i + 2])};
  }
  for (const layout::VideoMemoryRegion& region : layout::k_video_memory) {
    if (!region.rect.contains(x, y)) continue;
    // The inverse of draw_video_memory: 6 dots into the first row of page 1 is address 0x3E81,
    // plane 2.
    const uint32_t address = region.first_address + uint32_t(y - region.rect.y) * layout::k_row_addresses +
                             uint32_t(x - region.rect.x) / 4;
    // The rest of the last region's last row is background, not memory.
    if (address >= region.end_address) return std::nullopt;
    const int plane = (x - region.rect.x) % 4;
    const int entry = machine.vga().plane_byte(plane, uint16_t(address));
    return InspectorHover{
        entry, format("video memory 0x%04X plane %d %s", address, plane, entry_text(state, entry).c_str())};
  }
  return std::nullopt;
}

bool InspectorPicture::draw(Session& session, uint64_t frame, const VgaFrame& shown) {
  // Only the frame number is compared, so a different `shown` under the same number is not drawn
  // until forget() has emptied frame_, which then equals no frame.
  if (frame_ == frame) return false;
  // The state is kept because hover() reads the DAC from it later.
  state_ = inspect(session, frame);
  draw_inspector(state_, shown, session.machine(), picture_);
  // Set last, so if gathering or drawing throws, the frame does not count as drawn and the next
  // call tries again.
  frame_ = frame;
  return true;
}

}  // namespace zorvante
