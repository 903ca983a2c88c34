/*
 * Models the VGA's registers, DAC and four-plane memory, and turns them into a picture at each
 * refresh. Port writes only store register values; the memory write paths and the scan-out consult
 * them when they run, so a change takes effect from the next access or frame. No beam position is
 * stored: the status port and next_change both work it out from the clock, and must agree to the
 * nanosecond for polling loops to skip reads correctly. Each block write and the scan-out has a
 * fast path that must match its exact counterpart.
 */
#include "platform/vga.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvante {

namespace {

// The BIOS's default 256-colour DAC set: 16 EGA colours, 16 greys, then 24 hues at three saturations for each
// of three intensities, and 8 black entries.
std::array<uint8_t, 768> default_palette() {
  // Components are 6 bits wide, 0 to 63. The array starts zeroed, and the loops below fill entries
  // 0 to 247, which leaves 248 to 255 black.
  std::array<uint8_t, 768> dac{};
  constexpr uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  constexpr uint8_t levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // Level indices (red, green, blue) around the hue circle, starting at blue.
  constexpr uint8_t hues[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                   {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                   {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                   {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) dac[std::size_t(3 * i + c)] = ega[i][c];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) dac[std::size_t(3 * (16 + i) + c)] = greys[i];
  // Group g, hue h lands in entry 32 + 24 * g + h. For example g = 0, h = 8 has level indices {4,
  // 0, 0}, so entry 40 becomes (63, 0, 0), pure red.
  for (int g = 0; g < 9; ++g)
    for (int h = 0; h < 24; ++h)
      for (int c = 0; c < 3; ++c) dac[std::size_t(3 * (32 + 24 * g + h) + c)] = levels[g][hues[h][c]];
  return dac;
}

}  // namespace

Vga::Vga() {
  load_mode_3();
}

// Rounds up to the first whole nanosecond that belongs to the line, while line_at rounds down. The
// pair therefore agrees: line_at(line_start_ns(n)) is n, and one nanosecond earlier is still line
// n - 1.
int64_t Vga::line_start_ns(int64_t line) {
  return (line * k_line_ns_num + k_line_ns_den - 1) / k_line_ns_den;
}

int64_t Vga::line_at(int64_t now_ns) {
  return now_ns * k_line_ns_den / k_line_ns_num;
}

void Vga::load_mode_13h() {
  // Sequencer register 4 has bit 3 (chain-4) set, so in this mode cpu_fill and cpu_write_block
  // take their byte-by-byte route until a program clears it.
  sequencer_ = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
  graphics_ = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
  // What scan_out_with gets from these: register 0x09 = 0x41 gives two scanlines per row, 0x13 =
  // 0x28 a pitch of 80 addresses, and 0x14 = 0x40 doubleword addressing.
  crtc_ = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
  for (int i = 0; i < 16; ++i) attribute_[std::size_t(i)] = uint8_t(i);
  attribute_[0x10] = 0x41;
  attribute_[0x11] = 0x00;
  attribute_[0x12] = 0x0F;
  attribute_[0x13] = 0x00;
  attribute_[0x14] = 0x00;
  misc_output_ = 0x63;
  pel_mask_ = 0xFF;
  dac_ = default_palette();
  pas_ = true;
  // The next write to 0x3C0 is taken as an index, whatever half of a pair was outstanding before
  // the mode set.
  attribute_flip_flop_data_ = false;
  // Emulators clear all of video memory here; so does this model.
  video_memory_.fill(0);
}

void Vga::load_mode_3() {
  sequencer_ = {0x03, 0x00, 0x03, 0x00, 0x02, 0, 0, 0};
  // Register 6 = 0x0E has the graphics bit clear, so the scan-out delivers an all-zero picture in
  // this mode.
  graphics_ = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
  crtc_ = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
           0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  constexpr uint8_t text_attributes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::copy(std::begin(text_attributes), std::end(text_attributes), attribute_.begin());
  attribute_[0x10] = 0x0C;
  attribute_[0x11] = 0x00;
  attribute_[0x12] = 0x0F;
  attribute_[0x13] = 0x08;
  attribute_[0x14] = 0x00;
  misc_output_ = 0x67;
  pel_mask_ = 0xFF;
  dac_ = default_palette();
  pas_ = true;
  attribute_flip_flop_data_ = false;
  // The text buffer: blanks (plane 0) in light grey on black (plane 1).
  video_memory_.fill(0);
  // Character and attribute share an even address, in planes 0 and 1, hence the step of 2; odd
  // addresses stay zero.
  for (uint32_t i = 0; i < 0x8000; i += 2) {
    video_memory_[cell(i) + 0] = 0x20;
    video_memory_[cell(i) + 1] = 0x07;
  }
}

void Vga::cpu_fill_exact(uint16_t offset, uint32_t count, uint8_t value) {
  for (uint32_t i = 0; i < count; ++i) cpu_write(uint16_t(offset + i), value);
}

// Needs unchained addressing and a span that ends within the planes, since it walks video memory
// linearly and does not wrap.
void Vga::write_span_masked(uint16_t offset, const uint8_t* bytes, uint32_t count, uint8_t map_mask) {
  // Shared by both loops: with SSE2 the vector loop takes blocks of 16 and the last loop finishes,
  // so 20 bytes split into 16 and 4. Without SSE2 the last loop does them all.
  uint32_t i = 0;
#if defined(__SSE2__)
  uint8_t* to = &video_memory_[cell(offset)];
  // Sixteen addresses at a time: each byte spread over its address's four planes, merged under the mask.
  const __m128i select = _mm_set1_epi32(int(k_plane_select[map_mask & 0x0Fu]));
  // Bits set in select take the new value and clear bits keep the old one, so planes outside the
  // map mask survive.
  const auto merge = [&](uint8_t* at, __m128i planes) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_or_si128(_mm_andnot_si128(select, old), _mm_and_si128(planes, select)));
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Doubling bytes and then 16-bit pairs turns b0 b1 b2 b3 into b0 four times, b1 four times and
    // so on. Sixteen source bytes thus become 64 bytes of video memory, stored by the four merges.
    const __m128i pairs_low = _mm_unpacklo_epi8(b, b);
    const __m128i pairs_high = _mm_unpackhi_epi8(b, b);
    uint8_t* at = to + k_planes * i;
    merge(at, _mm_unpacklo_epi16(pairs_low, pairs_low));
    merge(at + 16, _mm_unpackhi_epi16(pairs_low, pairs_low));
    merge(at + 32, _mm_unpacklo_epi16(pairs_high, pairs_high));
    merge(at + 48, _mm_unpackhi_epi16(pairs_high, pairs_high));
  }
#endif
  for (; i < count; ++i) write_masked(cell(offset) + k_planes * i, map_mask, bytes[i]);
}

void Vga::cpu_fill(uint16_t offset, uint32_t count, uint8_t value) {
  // A page fill with the map mask unchanged, unchained: every address gets the same masked write.
  if (!(sequencer_[4] & 0x08) && offset + count <= k_plane_size) {
    // With all four planes enabled nothing old has to be kept, and the planes of consecutive
    // addresses are contiguous, so one memset does it: 100 addresses are 400 bytes.
    if ((sequencer_[2] & 0x0F) == 0x0F) {
      std::memset(&video_memory_[cell(offset)], value, k_planes * count);
      return;
    }
    for (uint32_t a = offset; a < offset + count; ++a) write_masked(cell(a), sequencer_[2], value);
    return;
  }
  // Chained addressing, or a span past the planes' end, where the 16-bit offset has to wrap at
  // each step.
  cpu_fill_exact(offset, count, value);
}

void Vga::cpu_write_block_exact(uint16_t offset, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) cpu_write(uint16_t(offset + i), bytes[i]);
}

void Vga::cpu_write_block(uint16_t offset, const uint8_t* bytes, uint32_t count) {
  // A span with the map mask unchanged, unchained: one masked write per address.
  if (!(sequencer_[4] & 0x08) && offset + count <= k_plane_size) {
    write_span_masked(offset, bytes, count, sequencer_[2]);
    return;
  }
  cpu_write_block_exact(offset, bytes, count);
}

// Some reads change state: 0x3C9 steps through the DAC, and input status 1 resets the attribute
// flip-flop. An index beyond a register array reads 0.
uint8_t Vga::read8(uint16_t port, int64_t now_ns) {
  switch (port) {
    case 0x3C0:
      return uint8_t(attribute_index_ | (pas_ ? 0x20 : 0));
    case 0x3C1:
      return attribute_index_ < attribute_.size() ? attribute_[attribute_index_] : 0;
    case 0x3C4:
      return sequencer_index_;
    case 0x3C5:
      return sequencer_index_ < sequencer_.size() ? sequencer_[sequencer_index_] : 0;
    case 0x3C6:
      return pel_mask_;
    case 0x3C7:
      return dac_state_;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9: {
      const uint8_t value = dac_[std::size_t(3 * dac_read_index_ + dac_read_component_)];
      // After red, green and blue the index moves on, so consecutive reads walk through the
      // palette without setting it again.
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;
      }
      return value;
    }
    case 0x3CC:
      return misc_output_;
    case 0x3CE:
      return graphics_index_;
    case 0x3CF:
      return graphics_index_ < graphics_.size() ? graphics_[graphics_index_] : 0;
    case 0x3D4:
      return crtc_index_;
    case 0x3D5:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0;
    case k_input_status_1: {
      // Programs read this port to make sure that their next write to 0x3C0 is an index and not
      // data.
      attribute_flip_flop_data_ = false;
      const int64_t line = line_at(now_ns);
      const int64_t in_frame = line % k_lines_per_frame;
      // Elapsed time in the line, scaled to dots and rounded down. The multiplications come before
      // the division, so no fraction of a dot is lost early.
      const int64_t dot = (now_ns - line_start_ns(line)) * k_line_ns_den * k_dots_per_line / k_line_ns_num;
      uint8_t status = 0;
      if (in_frame >= k_retrace_first_line && in_frame < k_retrace_end_line) status |= 0x08;
      // Bit 0 is set in horizontal and vertical blanking alike; bit 3 above marks vertical retrace
      // alone.
      if (in_frame >= k_displayed_lines || dot >= k_displayed_dots) status |= 0x01;
      return status;
    }
    default:
      return 0xFF;
  }
}

// Has to mirror the status computation in read8: an answer later than the real change would make a
// polling loop skip past it. An early answer costs just an extra read.
std::optional<int64_t> Vga::next_change(uint16_t port, uint8_t mask, int64_t now_ns) {
  if (port != k_input_status_1) return std::nullopt;
  const int64_t line = line_at(now_ns);
  const int64_t frame_line = line - line % k_lines_per_frame;
  const int64_t in_frame = line - frame_line;
  int64_t change = 0;
  // The next edge of vertical retrace: its start, its end, or, once it is over, its start in the
  // following frame.
  if (mask & 0x08) {
    if (in_frame < k_retrace_first_line)
      change = line_start_ns(frame_line + k_retrace_first_line);
    else if (in_frame < k_retrace_end_line)
      change = line_start_ns(frame_line + k_retrace_end_line);
    else
      change = line_start_ns(frame_line + k_lines_per_frame + k_retrace_first_line);
  }
  if (mask & 0x01) {
    // Display enable goes off at dot 640 of a displayed line and comes back at a line start.
    constexpr int64_t blank_after_ns =
        (k_displayed_dots * k_line_ns_num + k_dots_per_line * k_line_ns_den - 1) /
        (k_dots_per_line * k_line_ns_den);
    const int64_t line_ns = line_start_ns(line);
    // In vertical blanking this still names the next line start although the bit stays set there,
    // which is early but allowed.
    const int64_t next = in_frame < k_displayed_lines && now_ns - line_ns < blank_after_ns
                             ? line_ns + blank_after_ns
                             : line_start_ns(line + 1);
    // With both bits in the mask the earlier change counts. Zero can stand for "none yet" because
    // a computed change lies after now_ns.
    change = change ? std::min(change, next) : next;
  }
  // The mask covers neither modelled bit, so no change time can be given.
  if (change == 0) return std::nullopt;
  return change;
}

void Vga::write8(uint16_t port, uint8_t value, int64_t) {
  switch (port) {
    case 0x3C0:
      // Port 0x3C0 takes index and data in turn. The flip-flop toggles even when the index is out
      // of range and the data is dropped, which keeps the pairs in step.
      if (!attribute_flip_flop_data_) {
        attribute_index_ = value & 0x1F;
        // Bit 5 of the index byte turns the display on. An index written without it blanks the
        // frames scanned out from then on, until one such as 0x20 is written.
        pas_ = (value & 0x20) != 0;
      } else if (attribute_index_ < attribute_.size()) {
        attribute_[attribute_index_] = value;
      }
      attribute_flip_flop_data_ = !attribute_flip_flop_data_;
      return;
    case 0x3C2:
      misc_output_ = value;
      return;
    case 0x3C4:
      sequencer_index_ = value;
      return;
    case 0x3C5:
      // The index is stored as written and checked here, so data for a register outside the array
      // is dropped and does not land in another one.
      if (sequencer_index_ < sequencer_.size()) sequencer_[sequencer_index_] = value;
      return;
    case 0x3C6:
      pel_mask_ = value;
      return;
    case 0x3C7:
      // Reading and writing keep separate indices and component counters, so setting one side
      // leaves the other's position alone.
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_state_ = 0x03;
      return;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_state_ = 0x00;
      return;
    case 0x3C9:
      // Each component takes effect at once, without waiting for the full triple. From index 0,
      // 768 writes load the whole palette.
      dac_[std::size_t(3 * dac_write_index_ + dac_write_component_)] = value & 0x3F;
      if (++dac_write_component_ == 3) {
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      return;
    case 0x3CE:
      graphics_index_ = value;
      return;
    case 0x3CF:
      if (graphics_index_ < graphics_.size()) graphics_[graphics_index_] = value;
      return;
    case 0x3D4:
      crtc_index_ = value;
      return;
    case 0x3D5:
      if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
      return;
    default:
      return;  // other registers are accepted and have no effect here
  }
}

bool Vga::all_planes_zero() const {
  return std::all_of(video_memory_.begin(), video_memory_.end(), [](uint8_t b) { return b == 0; });
}

// With exact true the row copy is compiled out and each new row goes through the general address
// formula. Both versions must give the same frame.
template <bool exact>
void Vga::scan_out_with(VgaFrame& frame) const {
  frame.graphics = (graphics_[6] & 0x01) != 0;
  frame.blank = !pas_;
  frame.has_picture = true;
  // Text modes are not drawn: like a blanked display they yield zero pixels and a zero palette,
  // with has_picture still true.
  if (frame.blank || !frame.graphics) {
    frame.pixels.fill(0);
    frame.dac.fill(0);
    return;
  }
  frame.dac = dac_;
  // The CRTC counts memory addresses; doubleword mode wins over byte mode, word mode is the rest.
  const int shift = (crtc_[0x14] & 0x40) ? 2 : (crtc_[0x17] & 0x40) ? 0 : 1;
  // The low five bits hold the row height minus one, and bit 7 doubles it. Mode 13h's 0x41 gives
  // (1 + 1) * 1 = 2.
  const int scanlines_per_row = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
  // Counted in CRTC addresses, before the shift: 0x28 gives 80, which at four pixels per address
  // is 320 pixels.
  const uint32_t pitch = uint32_t(crtc_[0x13]) * 2;
  const uint32_t start = start_address();
  constexpr uint32_t columns = VgaFrame::k_width / k_planes;
  int previous_row = -1;
  for (int line = 0; line < VgaFrame::k_scanlines; ++line) {
    uint8_t* out = frame.pixels.data() + line * VgaFrame::k_width;
    const int row = line / scanlines_per_row;
    if (row == previous_row) {
      std::memcpy(out, out - VgaFrame::k_width, VgaFrame::k_width);
      continue;
    }
    previous_row = row;
    const uint32_t row_address = start + uint32_t(row) * pitch;
    // Fast path, a row in byte mode that does not wrap at the planes' end: its addresses are consecutive, so
    // the four planes of each, side by side in video memory, are its pixels in order.
    const uint32_t first = row_address & (k_plane_size - 1);
    if (!exact && shift == 0 && first + columns <= k_plane_size) {
      std::memcpy(out, &video_memory_[cell(first)], VgaFrame::k_width);
      // The mask applies to the colour index, not to the DAC values; 0xFF changes nothing, so the
      // loop is skipped.
      if (pel_mask_ != 0xFF)
        for (int x = 0; x < VgaFrame::k_width; ++x) out[x] = uint8_t(out[x] & pel_mask_);
      continue;
    }
    for (uint32_t c = 0; c < columns; ++c) {
      // The cast wraps addresses at 64 KB. In mode 13h with start 0, row 1 has row address 80, so
      // its column 0 reads address 80 << 2 = 320.
      const uint16_t at = uint16_t((row_address + c) << shift);
      for (uint32_t p = 0; p < k_planes; ++p)
        out[k_planes * c + p] = uint8_t(video_memory_[cell(at) + p] & pel_mask_);
    }
  }
}

void Vga::scan_out(VgaFrame& frame) const {
  scan_out_with<false>(frame);
}

void Vga::scan_out_exact(VgaFrame& frame) const {
  scan_out_with<true>(frame);
}

void Vga::fire() {
  // Computed from the frame number, not added to the previous time, so rounding does not build up
  // over a long run.
  frame_.time_ns = line_start_ns(next_frame_ * k_lines_per_frame);
  frame_.number = uint64_t(next_frame_);
  // Advances before the sink check, so frames are numbered on even while nobody listens.
  ++next_frame_;
  if (!sink_) return;
  if (sink_detail_ == FrameDetail::picture) {
    scan_out(frame_);
  } else {
    frame_.graphics = (graphics_[6] & 0x01) != 0;
    frame_.blank = !pas_;
    // pixels and dac keep what an earlier scan-out left in the reused frame_, so a sink must check
    // this flag before using them.
    frame_.has_picture = false;
  }
  sink_(frame_);
}

}  // namespace zorvante
