#pragma once
// The VGA: sequencer, CRTC, graphics and attribute controllers, DAC, input status 1, four 64 KB planes with
// chain-4 and unchained addressing (write mode 0, read mode 0), and mode 13h timing. Once per refresh, at the
// start of the active display, the picture the CRTC defines is scanned out as a frame of palette indices.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#include "platform/byte_store.h"
#include "platform/port_device.h"
#include "platform/shared_blocks.h"

namespace zorvante {

struct VgaFrame {
  static constexpr int k_width = 320;
  static constexpr int k_scanlines = 400;
  int64_t time_ns = 0;
  uint64_t number = 0;    // refreshes since power-on
  bool graphics = false;  // graphics mode (false: a text mode, not rendered here)
  bool blank = false;     // the attribute controller's PAS bit was clear: the screen is black
  // Whether pixels and dac below hold this refresh's picture: a consumer that only counts refreshes or looks
  // at the mode may ask for the frame without them (FrameDetail::timing) and spare the scan-out.
  bool has_picture = false;
  std::array<uint8_t, k_width * k_scanlines> pixels{};  // palette indices, scanline by scanline
  std::array<uint8_t, 768> dac{};                       // 6-bit red, green, blue of entries 0..255
};

// What a frame consumer needs of each refresh: its picture (pixels and DAC) or only its timing (number, time,
// mode and blank flag).
enum class FrameDetail : uint8_t { picture, timing };

class Vga final : public PortDevice {
 public:
  // Mode 13h timing: 25.175 MHz dot clock, 800 dots by 449 lines, so one line lasts 32,000,000 / 1,007 ns.
  static constexpr int64_t k_line_ns_num = 32'000'000;
  static constexpr int64_t k_line_ns_den = 1'007;
  static constexpr int k_lines_per_frame = 449;
  static constexpr int k_retrace_first_line = 412;
  static constexpr int k_retrace_end_line = 414;  // first line after the retrace
  static constexpr int k_displayed_lines = 400;
  static constexpr int k_dots_per_line = 800;
  static constexpr int k_displayed_dots = 640;
  static constexpr uint16_t k_input_status_1 = 0x3DA;

  Vga();

  uint8_t read8(uint16_t port, int64_t now_ns) override;
  void write8(uint16_t port, uint8_t value, int64_t now_ns) override;
  std::optional<int64_t> next_change(uint16_t port, uint8_t mask, int64_t now_ns) override;

  // CPU access to the window at segment 0xA000 (offset 0..0xFFFF), write mode 0 and read mode 0.
  uint8_t cpu_read(uint16_t offset) const {
    if (sequencer_[4] & 0x08) return video_memory_[cell(offset & 0xFFFC) + (offset & 3u)];  // chain-4
    return video_memory_[cell(offset) + (graphics_[4] & 3u)];  // the read map select picks the plane
  }
  void cpu_write(uint16_t offset, uint8_t value) {
    if (sequencer_[4] & 0x08) {  // chain-4: the low two address bits pick the plane
      const unsigned plane = offset & 3u;
      if (sequencer_[2] & (1u << plane)) video_memory_[cell(offset & 0xFFFC) + plane] = value;
      return;
    }
    // Unchained: the byte goes to every plane the map mask enables, at the same address.
    write_masked(cell(offset), sequencer_[2], value);
  }
  // A byte at `base` + each store's offset (wrapping within the window), in order, as many cpu_write calls
  // would. The fast path is unchained mode with the map mask unchanged: with one plane enabled, as text is
  // drawn, one byte of that plane per store.
  void cpu_write_stores(uint16_t base, std::span<const ByteStore> stores) {
    if (sequencer_[4] & 0x08) {
      cpu_write_stores_exact(base, stores);
      return;
    }
    const uint8_t mask = sequencer_[2] & 0x0F;
    if (mask != 0 && (mask & (mask - 1)) == 0) {  // one plane (a bit test, not a popcount call on SSE2)
      uint8_t* const plane = &video_memory_[unsigned(std::countr_zero(mask))];
      for (const ByteStore& s : stores) plane[cell(uint16_t(base + s.offset))] = s.value;
      return;
    }
    for (const ByteStore& s : stores) write_masked(cell(uint16_t(base + s.offset)), mask, s.value);
  }
  // The exact rule cpu_write_stores implements, store by store, and its way in chain-4 mode
  // (fast_path_test.cpp runs the fast path against the store-by-store writes).
  void cpu_write_stores_exact(uint16_t base, std::span<const ByteStore> stores) {
    for (const ByteStore& s : stores) cpu_write(uint16_t(base + s.offset), s.value);
  }
  // `count` bytes of `value` from `offset` on, as many cpu_write calls would; the range must not run past the
  // window's end. The fast path is a page fill with the map mask unchanged in unchained mode.
  void cpu_fill(uint16_t offset, uint32_t count, uint8_t value);
  // The exact rule cpu_fill implements, byte by byte, and its way in chain-4 mode or past the window's end
  // (fast_path_test.cpp runs the fast path against byte-by-byte writes).
  void cpu_fill_exact(uint16_t offset, uint32_t count, uint8_t value);
  // Bytes from `offset` on, as many cpu_write calls would; the range must not run past the window's end. The
  // fast path is a span in unchained mode with the map mask unchanged.
  void cpu_write_block(uint16_t offset, const uint8_t* bytes, uint32_t count);
  // The exact rule cpu_write_block implements, byte by byte, and its way in chain-4 mode or past the window's
  // end (fast_path_test.cpp runs the fast path against byte-by-byte writes).
  void cpu_write_block_exact(uint16_t offset, const uint8_t* bytes, uint32_t count);

  // Timing: the start of frame k (its line 0), and the frame events the machine schedules.
  static int64_t line_start_ns(int64_t line);
  static int64_t line_at(int64_t now_ns);
  int64_t next_event_ns() const { return line_start_ns(next_frame_ * k_lines_per_frame); }
  // Called by the machine at next_event_ns(): scans out the frame that begins there.
  void fire();
  void set_frame_sink(std::function<void(const VgaFrame&)> sink, FrameDetail detail = FrameDetail::picture) {
    sink_ = std::move(sink);
    sink_detail_ = detail;
  }
  // From the next refresh on; the sink may call it.
  void set_frame_detail(FrameDetail detail) { sink_detail_ = detail; }

  // Mode sets by the BIOS.
  void load_mode_13h();
  void load_mode_3();

  // State, for the front end and tests.
  uint8_t plane_byte(int plane, uint16_t offset) const {
    return video_memory_[cell(offset) + unsigned(plane)];
  }
  uint8_t sequencer(int i) const { return sequencer_[size_t(i)]; }
  uint8_t crtc(int i) const { return crtc_[size_t(i)]; }
  uint8_t graphics(int i) const { return graphics_[size_t(i)]; }
  uint8_t attribute(int i) const { return attribute_[size_t(i)]; }
  bool palette_address_source() const { return pas_; }
  uint16_t start_address() const { return uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  std::array<uint8_t, 3> dac_entry(int i) const {
    const auto base = size_t(3 * i);
    return {dac_[base], dac_[base + 1], dac_[base + 2]};
  }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  bool all_planes_zero() const;
  // The frame that would be scanned out now (the same picture fire() hands on). The fast path covers rows in
  // byte mode that do not wrap at the end of the planes.
  void scan_out(VgaFrame& frame) const;
  // The exact rule scan_out implements, pixel by pixel through the planes: the same loop scan_out runs for
  // the rows its fast path does not cover (word and doubleword mode, rows that wrap); fast_path_test.cpp runs
  // both.
  void scan_out_exact(VgaFrame& frame) const;
  uint64_t frames_scanned() const { return uint64_t(next_frame_); }

  // Everything but the frame sink and its detail, for a snapshot put back in place (Machine::save_state):
  // the planes shared with `like` where they are equal.
  struct State {
    SharedBlocks video_memory;
    std::array<uint8_t, 8> sequencer;
    std::array<uint8_t, 0x19> crtc;
    std::array<uint8_t, 9> graphics;
    std::array<uint8_t, 0x15> attribute;
    std::array<uint8_t, 768> dac;
    uint8_t misc_output, sequencer_index, crtc_index, graphics_index, attribute_index;
    bool attribute_flip_flop_data, pas;
    uint8_t pel_mask, dac_write_index, dac_read_index;
    int dac_write_component, dac_read_component;
    uint8_t dac_state;
    int64_t next_frame;
  };
  State save_state(const State* like) const;
  void restore_state(const State& state);

 private:
  static constexpr std::size_t k_planes = 4;
  static constexpr std::size_t k_plane_size = 65536;
  // Where an address's four plane bytes begin in video_memory_.
  static constexpr std::size_t cell(uint32_t offset) { return k_planes * offset; }
  // Per map mask value: 0xFF in the bytes of the enabled planes, in video_memory_'s byte order.
  static constexpr std::array<uint32_t, 16> k_plane_select = [] {
    std::array<uint32_t, 16> select{};
    for (unsigned mask = 0; mask < 16; ++mask) {
      std::array<uint8_t, k_planes> bytes{};
      for (unsigned p = 0; p < k_planes; ++p) bytes[p] = (mask >> p) & 1u ? 0xFF : 0x00;
      // The builtin behind std::bit_cast, which the standard library of the web build lacks.
      select[mask] = __builtin_bit_cast(uint32_t, bytes);
    }
    return select;
  }();
  void write_masked(std::size_t at, uint8_t map_mask, uint8_t value) {
    const uint32_t select = k_plane_select[map_mask & 0x0Fu];
    uint32_t planes;
    std::memcpy(&planes, &video_memory_[at], sizeof planes);
    planes = (planes & ~select) | (uint32_t{value} * 0x01010101u & select);
    std::memcpy(&video_memory_[at], &planes, sizeof planes);
  }
  // `count` bytes from `offset` on, each to the planes `map_mask` enables at its address (unchained writes).
  void write_span_masked(uint16_t offset, const uint8_t* bytes, uint32_t count, uint8_t map_mask);
  template <bool exact>
  void scan_out_with(VgaFrame& frame) const;

  // The four 64 KB planes, stored address by address: the byte of plane p at address a is at 4 * a + p, so
  // the four bytes the VGA fetches together for one address sit together, as in its latches.
  std::array<uint8_t, k_planes * k_plane_size> video_memory_{};
  std::array<uint8_t, 8> sequencer_{};
  std::array<uint8_t, 0x19> crtc_{};
  std::array<uint8_t, 9> graphics_{};
  std::array<uint8_t, 0x15> attribute_{};
  std::array<uint8_t, 768> dac_{};
  uint8_t misc_output_ = 0x63;
  uint8_t sequencer_index_ = 0;
  uint8_t crtc_index_ = 0;
  uint8_t graphics_index_ = 0;
  uint8_t attribute_index_ = 0;
  bool attribute_flip_flop_data_ = false;  // false: the next write to 0x3C0 is an index
  bool pas_ = true;
  uint8_t pel_mask_ = 0xFF;
  uint8_t dac_write_index_ = 0;
  uint8_t dac_read_index_ = 0;
  int dac_write_component_ = 0;
  int dac_read_component_ = 0;
  uint8_t dac_state_ = 0;   // 0x3C7 read: 0 after a write index, 3 after a read index
  int64_t next_frame_ = 1;  // the refresh that begins at time 0 shows nothing yet
  std::function<void(const VgaFrame&)> sink_;
  FrameDetail sink_detail_ = FrameDetail::picture;
  VgaFrame frame_;
};

}  // namespace zorvante
