#pragma once
// The effect commands: a row handler run once per channel in the row step, a tick handler in every later
// tick of the row. Handlers change only channel fields and the song's position, speed and tempo; the voices
// hear the result in the following passes.
#include <cstdint>

namespace zorvante {

struct Player;
struct ChannelState;

void run_row_effect(Player& player, ChannelState& channel);
void run_tick_effect(Player& player, ChannelState& channel);

// Ticks per second for a tempo command 32..255, and the accumulator increment that makes that rate from
// the 1000 Hz interrupt.
constexpr uint32_t ticks_per_second(uint8_t tempo) {
  return uint32_t(2 * tempo / 5);
}
constexpr uint32_t tick_increment_for(uint32_t ticks_per_second) {
  return uint32_t((uint64_t(ticks_per_second) << 32) / 1000u);
}

}  // namespace zorvante
