#include "platform/machine.h"

#include <cassert>
#include <stdexcept>

namespace zorvante {

Machine::Machine(MachineConfig config)
    : config_(config), memory_(vga_), dos_(memory_, console_, config.dos), bios_(vga_, console_) {
  // The port map.
  map_ports(Pic::k_command_port, 2, &pic_);
  map_ports(Pit::k_channel0_port, 4, &pit_);
  map_ports(Keyboard::k_data_port, 1, &keyboard_);
  map_ports(0x3C0, 16, &vga_);  // attribute, misc, sequencer, DAC, graphics controller
  map_ports(0x3D4, 2, &vga_);   // CRTC
  map_ports(Vga::k_input_status_1, 1, &vga_);
  if (config_.gus_base) {
    gf1_ = std::make_unique<Gf1>(*config_.gus_base);
    map_ports(*config_.gus_base, 16, gf1_.get());
    map_ports(uint16_t(*config_.gus_base + 0x100), 16, gf1_.get());
  }

  // The ROM: every vector points at an IRET, but the timer's, which counts ticks and acknowledges.
  native_code_[k_bios_iret.linear()] = [] {};
  native_code_[k_bios_timer_handler.linear()] = [this] {
    const uint32_t ticks = memory_.read32(k_bios_tick_count.segment, k_bios_tick_count.offset) + 1;
    memory_.write16(k_bios_tick_count.segment, k_bios_tick_count.offset, uint16_t(ticks & 0xFFFF));
    memory_.write16(k_bios_tick_count.segment, uint16_t(k_bios_tick_count.offset + 2), uint16_t(ticks >> 16));
    out8(Pic::k_command_port, Pic::k_eoi);
  };
  for (int v = 0; v < 256; ++v) set_vector(uint8_t(v), k_bios_iret);
  set_vector(8, k_bios_timer_handler);
  bios_.set_video_mode(Bios::k_mode_text);
}

void Machine::map_ports(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t(first) + count; ++p) ports_[p & 0xFFFF] = device;
}

int64_t Machine::next_event_ns() const {
  return std::min(pit_.next_event_ns(), vga_.next_event_ns());
}

void Machine::fire_next_event() {
  // At equal times the timer goes first: it was scheduled by the earlier load.
  if (pit_.next_event_ns() <= vga_.next_event_ns()) {
    now_ns_ = std::max(now_ns_, pit_.next_event_ns());
    pit_.fire();
    pic_.raise(0);
    deliver_interrupts();
  } else {
    now_ns_ = std::max(now_ns_, vga_.next_event_ns());
    // Sound is handed on once a refresh, so the front end gets it in step with the pictures.
    if (gf1_) gf1_->run_until(now_ns_);
    vga_.fire();
  }
}

void Machine::advance_to(int64_t time_ns) {
  while (next_event_ns() <= time_ns) fire_next_event();
  now_ns_ = std::max(now_ns_, time_ns);
}

void Machine::deliver_interrupts() {
  while (interrupts_enabled_) {
    const std::optional<int> irq = pic_.pending();
    if (!irq) return;
    pic_.acknowledge(*irq);
    interrupt(uint8_t(8 + *irq));
  }
}

void Machine::interrupt(uint8_t number) {
  const bool saved_if = interrupts_enabled_;
  interrupts_enabled_ = false;
  ++interrupt_depth_;
  call_far(vector(number));
  --interrupt_depth_;
  interrupts_enabled_ = saved_if;  // IRET restores the flags
}

void Machine::sti() {
  interrupts_enabled_ = true;
  deliver_interrupts();
}

uint8_t Machine::in8(uint16_t port) {
  PortDevice* device = device_at(port);
  const uint8_t value = device ? device->read8(port, now_ns_) : 0xFF;
  advance_ns(k_port_read_ns);
  return value;
}

uint16_t Machine::in16(uint16_t port) {
  PortDevice* device = device_at(port);
  const uint16_t value = device ? device->read16(port, now_ns_) : 0xFFFF;
  advance_ns(k_port_read_ns);
  return value;
}

void Machine::out8_to_device(uint16_t port, uint8_t value) {
  PortDevice* device = device_at(port);
  if (!device) return;
  device->write8(port, value, now_ns_);
  // Opening the mask or ending an interrupt lets a latched request through at once.
  if (device == &pic_) deliver_interrupts();
}

void Machine::out16_to_device(uint16_t port, uint16_t value) {
  PortDevice* device = device_at(port);
  if (!device) return;
  device->write16(port, value, now_ns_);
  if (device == &pic_) deliver_interrupts();
}

uint8_t Machine::poll_in8_until(uint16_t port, uint8_t mask, uint8_t want) {
  for (;;) {
    const int64_t read_at = now_ns_;
    const uint8_t value = in8(port);
    if ((value & mask) == want) return value;
    PortDevice* device = device_at(port);
    if (!device) continue;
    // The first moment after this read at which the port may read differently.
    const std::optional<int64_t> change = device->next_change(port, mask, read_at);
    if (!change) continue;
    // Reads at now, now + 1 us, ... before the change (or before the next event, whose handler might change
    // what the port reads) return the same value: skip them, landing where the next real read would be.
    const int64_t limit = std::min(*change, next_event_ns());
    if (limit <= now_ns_) continue;
    const int64_t skipped = (limit - now_ns_ + k_port_read_ns - 1) / k_port_read_ns;
    // The last skipped read is done for real, so an event inside it fires in its place.
    advance_ns((skipped - 1) * k_port_read_ns);
  }
}

FarPtr Machine::register_native(std::function<void()> code) {
  // Native routines live in the program's code segment, just above its PSP.
  const FarPtr at{uint16_t(config_.dos.psp_seg + 0x10), next_native_offset_};
  next_native_offset_ = uint16_t(next_native_offset_ + 0x10);
  native_code_[at.linear()] = std::move(code);
  return at;
}

void Machine::call_far(FarPtr target) {
  const auto it = native_code_.find(target.linear());
  if (it == native_code_.end())
    throw std::logic_error("far call to an address with no code: " + std::to_string(target.segment) + ":" +
                           std::to_string(target.offset));
  it->second();
}

FarPtr Machine::vector(uint8_t number) const {
  const uint16_t offset = memory_.read16(0, uint16_t(4 * number));
  const uint16_t segment = memory_.read16(0, uint16_t(4 * number + 2));
  return {segment, offset};
}

void Machine::set_vector(uint8_t number, FarPtr handler) {
  memory_.write16(0, uint16_t(4 * number), handler.offset);
  memory_.write16(0, uint16_t(4 * number + 2), handler.segment);
}

void Machine::set_on_frame(std::function<void(const VgaFrame&)> on_frame, FrameDetail detail) {
  vga_.set_frame_sink(std::move(on_frame), detail);
}

void Machine::set_frame_detail(FrameDetail detail) {
  vga_.set_frame_detail(detail);
}

void Machine::flush() {
  if (gf1_) gf1_->run_until(now_ns_);
}

}  // namespace zorvante
