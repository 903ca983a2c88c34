#pragma once
// The BIOS services the program calls: get and set the video mode (int 10h) and wait for a key (int 16h).
// A mode set programs the VGA with that mode's register values, palette and cleared memory.
#include <cstdint>
#include <deque>
#include <functional>

namespace zorvante {

class Vga;
class TextConsole;

class Bios {
 public:
  static constexpr uint8_t k_mode_text = 0x03;
  static constexpr uint8_t k_mode_13h = 0x13;

  Bios(Vga& vga, TextConsole& console) : vga_(vga), console_(console) {}

  uint8_t get_video_mode() const { return mode_; }
  void set_video_mode(uint8_t mode);

  // Waits for a key and returns scan code << 8 | character code (0 for keys without a character).
  uint16_t wait_key();
  // Keys typed ahead; taken first, in order.
  void type_key(uint16_t key) { typed_.push_back(key); }
  // Asked for a key when none is typed ahead (the front end's terminal). Without it, an empty buffer is a
  // bug.
  void set_key_source(std::function<uint16_t()> source) { key_source_ = std::move(source); }

  int mode_sets() const { return mode_sets_; }

  // The mode and the keys typed ahead (the key source stays), for a snapshot put back in place.
  struct State {
    uint8_t mode;
    int mode_sets;
    std::deque<uint16_t> typed;
  };
  State save_state() const { return {mode_, mode_sets_, typed_}; }
  void restore_state(const State& state) {
    mode_ = state.mode;
    mode_sets_ = state.mode_sets;
    typed_ = state.typed;
  }

 private:
  Vga& vga_;
  TextConsole& console_;
  uint8_t mode_ = k_mode_text;
  int mode_sets_ = 0;
  std::deque<uint16_t> typed_;
  std::function<uint16_t()> key_source_;
};

}  // namespace zorvante
