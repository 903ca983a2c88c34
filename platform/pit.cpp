#include "platform/pit.h"

namespace zorvante {

int64_t Pit::edge_time(int64_t k) const {
  // k * divisor / 1,193,182 s, rounded up to the next nanosecond, from the moment of loading.
  // Whole seconds first, so the product stays in range for any run length.
  const int64_t clocks = k * int64_t(divisor_);
  const int64_t seconds = clocks / k_input_hz;
  const int64_t rest = clocks % k_input_hz;
  return loaded_at_ns_ + seconds * 1'000'000'000 + (rest * 1'000'000'000 + k_input_hz - 1) / k_input_hz;
}

void Pit::load(uint32_t divisor, int64_t now_ns) {
  divisor_ = divisor == 0 ? 65'536 : divisor;
  loaded_at_ns_ = now_ns;
  edges_since_load_ = 0;
  next_ns_ = edge_time(1);
}

void Pit::fire() {
  ++fired_;
  ++edges_since_load_;
  next_ns_ = edge_time(edges_since_load_ + 1);
}

uint8_t Pit::read8(uint16_t, int64_t) {
  return 0xFF;
}

void Pit::write8(uint16_t port, uint8_t value, int64_t now_ns) {
  if (port == k_control_port) {
    // Only channel 0, low byte then high byte, is modelled; its control word restarts the byte sequence.
    if ((value >> 6) == 0) {
      control_ = value;
      write_high_next_ = false;
    }
    return;
  }
  if (port != k_channel0_port) return;
  if (!write_high_next_) {
    pending_low_ = value;
    write_high_next_ = true;
    return;
  }
  write_high_next_ = false;
  // The new count starts a fresh period at once.
  load(uint32_t(pending_low_) | (uint32_t(value) << 8), now_ns);
}

}  // namespace zorvante
