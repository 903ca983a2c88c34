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

// Every code is delivered at a refresh and only once the program has read the one before it, so the program
// sees each make and each break however long it goes without looking (a palette fade polls no key at all).
class KeyScript {
 public:
  // How long a scripted ESC stays down at least: long enough for a part that waits for the release to see
  // both. It stays down longer while the program has not read the press.
  static constexpr uint64_t k_release_after_frames = 4;

  // ESC goes down at refresh `refresh` and up k_release_after_frames later.
  void press_esc(uint64_t refresh);
  // A host key's own make and break codes. A break follows its make by at least k_release_after_frames, so a
  // tap shorter than a frame is still seen by a program that polls once per frame.
  void key_down(uint64_t refresh, uint8_t make_code);
  void key_up(uint64_t refresh, uint8_t make_code);
  // Sends the scan codes due by `refresh`, in order, each only once the keyboard's last code has been read
  // (so at most one a refresh while the program reads the port no oftener); the rest wait.
  void on_refresh(uint64_t refresh, Keyboard& keyboard);
  bool idle() const { return pending_.empty(); }

 private:
  struct Scheduled {
    uint64_t refresh;
    uint8_t scan_code;
  };
  std::vector<Scheduled> pending_;
  std::array<std::optional<uint64_t>, 128> down_since_{};
};

}  // namespace zorvante
