#pragma once
// The PC: one integer clock in nanoseconds that only moves forward, the port bus, memory, the CPU's interrupt
// flag and the devices. Port reads cost one ISA cycle (1 us); writes and all other code cost nothing, so a
// program's pace is set by the status ports it polls. Timer interrupts are delivered at their exact times
// whenever the clock advances with interrupts enabled; a handler is native code at a far address in the
// interrupt vector table, so a program can save, replace and chain to it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/port_device.h"
#include "platform/shared_blocks.h"
#include "platform/text_console.h"
#include "platform/vga.h"
#include "platform/zeroed_array.h"

namespace zorvante {

struct MachineConfig {
  DosConfig dos;
  std::optional<uint16_t> gus_base = 0x220;  // nullopt: no sound card
};

class Machine {
 public:
  static constexpr int64_t k_port_read_ns = 1'000;
  // The BIOS's own timer handler and a bare IRET, at their usual places in the ROM.
  static constexpr FarPtr k_bios_timer_handler{0xF000, 0xFEA5};
  static constexpr FarPtr k_bios_iret{0xF000, 0xFF53};
  // The BIOS tick count at 0040:006C, raised by the BIOS timer handler.
  static constexpr FarPtr k_bios_tick_count{0x0040, 0x006C};

  explicit Machine(MachineConfig config = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The clock.
  int64_t now_ns() const { return now_ns_; }
  // Lets time pass (a busy wait); events on the way fire at their times.
  void advance_ns(int64_t ns) { advance_to(now_ns_ + ns); }
  void advance_to(int64_t time_ns);

  // The port bus. Unmapped ports read 0xFF (an open bus) and ignore writes.
  uint8_t in8(uint16_t port);
  uint16_t in16(uint16_t port);
  void out8(uint16_t port, uint8_t value) {
    // The VGA's registers take most writes (plane masks, the DAC): called directly, past the port map's
    // virtual dispatch.
    if (ports_[port] == &vga_) {
      vga_.write8(port, value, now_ns_);
      return;
    }
    out8_to_device(port, value);
  }
  void out16(uint16_t port, uint16_t value) {
    // Index and data in one write, as the plane mask is set per glyph plane: the VGA takes them as two byte
    // writes (it has no word handler of its own), past the virtual dispatch as for out8.
    if (ports_[port] == &vga_) {
      vga_.write8(port, uint8_t(value & 0xFF), now_ns_);
      vga_.write8(uint16_t(port + 1), uint8_t(value >> 8), now_ns_);
      return;
    }
    out16_to_device(port, value);
  }
  // Reads `port` until (value & mask) == want and returns that value. The reads cost what they would one by
  // one, but runs of reads that can only return the same value are skipped.
  uint8_t poll_in8_until(uint16_t port, uint8_t mask, uint8_t want);

  // The CPU's interrupt flag.
  void cli() { interrupts_enabled_ = false; }
  void sti();
  bool interrupts_enabled() const { return interrupts_enabled_; }

  // Native code at far addresses: interrupt handlers and the targets of far calls.
  FarPtr register_native(std::function<void()> code);
  void call_far(FarPtr target);
  // Interrupt vector table entries (offset word, then segment word, at 4 * vector).
  FarPtr vector(uint8_t number) const;
  void set_vector(uint8_t number, FarPtr handler);
  // Runs the handler of software interrupt `number` as an INT instruction would (flags saved, IF cleared).
  void interrupt(uint8_t number);
  int interrupt_depth() const { return interrupt_depth_; }

  Memory& memory() { return memory_; }
  Vga& vga() { return vga_; }
  Pic& pic() { return pic_; }
  Pit& pit() { return pit_; }
  Keyboard& keyboard() { return keyboard_; }
  TextConsole& console() { return console_; }
  Dos& dos() { return dos_; }
  Bios& bios() { return bios_; }
  Gf1* gf1() { return gf1_.get(); }
  // Read-only views of the same devices, for inspecting without touching.
  const Memory& memory() const { return memory_; }
  const Vga& vga() const { return vga_; }
  const Gf1* gf1() const { return gf1_.get(); }

  // Called at every refresh the VGA scans out: the front end's scripted keys and audio hand-off hang here. A
  // consumer that only counts refreshes asks for FrameDetail::timing, and the frame comes without its picture
  // (VgaFrame::has_picture false), which spares the scan-out.
  void set_on_frame(std::function<void(const VgaFrame&)> on_frame, FrameDetail detail = FrameDetail::picture);
  // Changes what the frames from the next refresh on carry (the frame callback may call it).
  void set_frame_detail(FrameDetail detail);
  // Brings every device's output up to now (the sound card's samples).
  void flush();

  // The whole machine at one moment: the clock, the CPU flag, the native code table, memory and every
  // device, without the callbacks a front end wired (frame sink, sound sink, console output, key source),
  // which stay as they are. Taken between two steps of a program, when nothing of it is on the C++ stack,
  // and put back in place into the same machine, so every handler registered on it stays valid. The big
  // arrays share every block that equals `like`'s (an earlier state of the same machine).
  struct State;
  std::shared_ptr<const State> save_state(const State* like = nullptr) const;
  void restore_state(const State& state);

 private:
  void map_ports(uint16_t first, uint16_t count, PortDevice* device);
  void out8_to_device(uint16_t port, uint8_t value);
  void out16_to_device(uint16_t port, uint16_t value);
  PortDevice* device_at(uint16_t port) const { return ports_[port]; }
  void deliver_interrupts();
  void fire_next_event();
  int64_t next_event_ns() const;

  MachineConfig config_;
  int64_t now_ns_ = 0;
  bool interrupts_enabled_ = true;
  int interrupt_depth_ = 0;
  Vga vga_;
  Memory memory_;
  Pic pic_;
  Pit pit_;
  Keyboard keyboard_;
  TextConsole console_;
  Dos dos_;
  Bios bios_;
  std::unique_ptr<Gf1> gf1_;
  ZeroedArray<PortDevice*> ports_{65536};  // the device at each port; null: open bus
  std::map<uint32_t, std::function<void()>> native_code_;
  uint16_t next_native_offset_ = 0x0100;
};

struct Machine::State {
  int64_t now_ns;
  bool interrupts_enabled;
  int interrupt_depth;
  std::map<uint32_t, std::function<void()>> native_code;
  uint16_t next_native_offset;
  Vga::State vga;
  SharedBlocks ram;
  Pic::State pic;
  Pit::State pit;
  Keyboard::State keyboard;
  TextConsole::State console;
  Dos::State dos;
  Bios::State bios;
  std::optional<Gf1::State> gf1;
  // The bytes the big arrays hold that no state in `seen` holds yet (adds them there), with the fixed part.
  std::size_t count_new_bytes(std::unordered_set<const void*>& seen) const;
};

}  // namespace zorvante
