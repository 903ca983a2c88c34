#pragma once
// The replay engine: the timer interrupt's work. A 32-bit accumulator turns the 1000 Hz interrupt into the
// song's ticks; the first tick of a row reads the row, the others advance the effects; the voices are
// programmed in the 4th (ramp down) and 5th (start) interrupts after a tick, so no interrupt carries it all.
#include <cstdint>

namespace zorvante {

struct Player;
class Machine;

inline constexpr uint16_t k_chain_interval = 55;  // every 55th interrupt goes on to the saved handler
inline constexpr uint32_t k_default_tick_increment = 214'748'364;  // 50 ticks per 1000 interrupts

// The interrupt-8 handler's body.
void timer_tick_handler(Player& player, Machine& machine);

void row_step(Player& player, Machine& machine);
void effect_tick(Player& player);
void pass_a(Player& player, Machine& machine);
void pass_b(Player& player, Machine& machine);

}  // namespace zorvante
