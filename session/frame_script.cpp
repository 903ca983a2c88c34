#include "session/frame_script.h"

#include <algorithm>

namespace zorvante {

std::optional<uint64_t> FrameCounter::count(const VgaFrame& frame) {
  if (state_ == State::waiting && frame.graphics) state_ = State::counting;
  if (state_ == State::counting && !frame.graphics) state_ = State::ended;
  if (state_ != State::counting) return std::nullopt;
  return next_++;
}

void KeyScript::press_esc(uint64_t refresh) {
  pending_.push_back({refresh, Keyboard::k_esc_make});
  pending_.push_back({refresh + k_release_after_frames, Keyboard::k_esc_break});
}

void KeyScript::key_down(uint64_t refresh, uint8_t make_code) {
  down_since_[make_code & 0x7F] = refresh;
  pending_.push_back({refresh, make_code});
}

void KeyScript::key_up(uint64_t refresh, uint8_t make_code) {
  std::optional<uint64_t>& since = down_since_[make_code & 0x7F];
  const uint64_t at = since ? std::max(refresh, *since + k_release_after_frames) : refresh;
  since.reset();
  pending_.push_back({at, uint8_t(make_code | 0x80)});
}

void KeyScript::on_refresh(uint64_t refresh, Keyboard& keyboard) {
  // In the order they were scheduled, so a make and its break never swap. The first code waits until it is
  // due and the program has read the code before it; everything after it waits behind it.
  if (pending_.empty() || pending_.front().refresh > refresh || keyboard.unread()) return;
  keyboard.send(pending_.front().scan_code);
  pending_.erase(pending_.begin());
}

}  // namespace zorvante
