#pragma once
// The VGA: sequencer, CRTC, graphics and attribute controllers, DAC, input status 1, four 64 KB planes with
// chain-4 and unchained addressing (write mode 0, read mode 0), and mode 13h timing. Once per refresh, at the
// start of the active display, the picture the CRTC defines is scanned out as a frame of palette indices.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/port_device.h"

namespace zorvante {

struct VgaFrame {
  static constexpr int k_width = 320;
  static constexpr int k_scanlines = 400;
  int64_t time_ns = 0;
  uint64_t number = 0;    // refreshes since power-on
  bool graphics = false;  // graphics mode (false: a text mode, not rendered here)
  bool blank = false;     // the attribute controller's PAS bit was clear: the screen is black
  std::array<uint8_t, k_width * k_scanlines> pixels{};  // palette indices, scanline by scanline
  std::array<uint8_t, 768> dac{};                       // 6-bit red, green, blue of entries 0..255
};

class Vga : public PortDevice {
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

  // CPU access to the window at segment 0xA000 (offset 0..0xFFFF).
  uint8_t cpu_read(uint16_t offset) const;
  void cpu_write(uint16_t offset, uint8_t value) {
    if (sequencer_[4] & 0x08) {  // chain-4: the low two address bits pick the plane
      const unsigned plane = offset & 3u;
      if (sequencer_[2] & (1u << plane)) planes_[plane][offset & 0xFFFC] = value;
      return;
    }
    const uint8_t mask = sequencer_[2];
    for (unsigned p = 0; p < 4; ++p)
      if (mask & (1u << p)) planes_[p][offset] = value;
  }

  // Timing: the start of frame k (its line 0), and the frame events the machine schedules.
  static int64_t line_start_ns(int64_t line);
  static int64_t line_at(int64_t now_ns);
  int64_t next_event_ns() const { return line_start_ns(next_frame_ * k_lines_per_frame); }
  // Called by the machine at next_event_ns(): scans out the frame that begins there.
  void fire();
  void set_frame_sink(std::function<void(const VgaFrame&)> sink) { sink_ = std::move(sink); }

  // Mode sets by the BIOS.
  void load_mode_13h();
  void load_mode_3();

  // State, for the front end and tests.
  uint8_t plane_byte(int plane, uint16_t offset) const { return planes_[std::size_t(plane)][offset]; }
  uint8_t sequencer(int i) const { return sequencer_[std::size_t(i)]; }
  uint8_t crtc(int i) const { return crtc_[std::size_t(i)]; }
  uint8_t graphics(int i) const { return graphics_[std::size_t(i)]; }
  uint8_t attribute(int i) const { return attribute_[std::size_t(i)]; }
  bool palette_address_source() const { return pas_; }
  uint16_t start_address() const { return uint16_t(crtc_[0x0C] << 8 | crtc_[0x0D]); }
  std::array<uint8_t, 3> dac_entry(int i) const {
    const std::size_t at = 3 * std::size_t(i);
    return {dac_[at], dac_[at + 1], dac_[at + 2]};
  }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  bool all_planes_zero() const;
  // The frame that would be scanned out now (the same picture fire() hands on).
  void scan_out(VgaFrame& frame) const;
  uint64_t frames_scanned() const { return uint64_t(next_frame_); }

 private:
  std::array<std::array<uint8_t, 65536>, 4> planes_{};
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
  VgaFrame frame_;
};

}  // namespace zorvante
