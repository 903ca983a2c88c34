#include "platform/bios.h"

#include <stdexcept>

#include "platform/text_console.h"
#include "platform/vga.h"

namespace zorvante {

void Bios::set_video_mode(uint8_t mode) {
  ++mode_sets_;
  const uint8_t number = uint8_t(mode & 0x7F);
  if (number == k_mode_13h) {
    vga_.load_mode_13h();
    mode_ = k_mode_13h;
    return;
  }
  // Every other mode number is taken as the 80x25 colour text mode, the one a DOS prompt runs in.
  vga_.load_mode_3();
  console_.clear();
  mode_ = k_mode_text;
}

uint16_t Bios::wait_key() {
  if (!typed_.empty()) {
    const uint16_t key = typed_.front();
    typed_.pop_front();
    return key;
  }
  if (key_source_) return key_source_();
  throw std::logic_error("the BIOS was asked for a key and nobody can type one");
}

}  // namespace zorvante
