#pragma once
// What the front end does with the stream of refreshes: number the frames of the show (from the first one
// scanned out in graphics mode after startup's mode set, until text mode comes back), and press keys at
// chosen refreshes (ESC down, then up a few frames later).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/keyboard.h"
#include "platform/vga.h"

namespace zorvante {

class FrameCounter {
 public:
  // The frame's number in the show, or nullopt for a refresh before the first graphics frame or after the
  // return to text mode.
  std::optional<uint64_t> count(const VgaFrame& frame);
  bool started() const { return state_ != State::waiting; }
  uint64_t counted() const { return next_; }

 private:
  enum class State : uint8_t { waiting, counting, ended };
  State state_ = State::waiting;
  uint64_t next_ = 0;
};

class KeyScript {
 public:
  // How long a scripted ESC stays down: long enough for a part that waits for the release to see both.
  static constexpr uint64_t k_release_after_frames = 4;

  // ESC goes down at refresh `refresh` and up k_release_after_frames later.
  void press_esc(uint64_t refresh);
  // A host key's own make and break codes. A break follows its make by at least k_release_after_frames, so a
  // tap shorter than a frame is still seen by a program that polls once per frame.
  void key_down(uint64_t refresh, uint8_t make_code);
  void key_up(uint64_t refresh, uint8_t make_code);
  // Sends every scan code due by `refresh`.
  void on_refresh(uint64_t refresh, Keyboard& keyboard);

 private:
  struct Scheduled {
    uint64_t refresh;
    uint8_t scan_code;
  };
  std::vector<Scheduled> pending_;
  std::array<std::optional<uint64_t>, 128> down_since_{};
};

}  // namespace zorvante
