// The replay engine on any module: the module is loaded as the program loads one, then the timer handler's
// work runs tick by tick for a few seconds of song (every row, effect and both voice passes, with the port
// writes to the GF1), without the chip rendering sound, so millions of modules go through it. Samples are cut
// short first (fuzz/short_samples.h).
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/short_samples.h"
#include "platform/machine.h"
#include "player/module_loader.h"
#include "player/player.h"
#include "player/replay_engine.h"

using namespace zorvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine machine;
  Dos& dos = machine.dos();
  dos.resize(dos.psp_seg(), 0x1000);
  dos.map_bytes("M.MOD", with_short_samples({data, size}));
  const uint8_t name[] = {'M', '.', 'M', 'O', 'D', 0};
  machine.memory().write_block(0x60, 0, name);
  Player player;
  player.gus_base = machine.gf1()->base_port();
  player_reset_state(player);
  gus_init(player, machine);
  if (!load_module(player, machine, *dos.open_read_only({0x60, 0})).ok) return 0;
  // Three seconds at the default 50 ticks a second, with the two voice passes after every tick.
  for (int tick = 0; tick < 150; ++tick) {
    player.tick_countdown = uint16_t(player.tick_countdown - 1);
    if (player.tick_countdown == 0) {
      row_step(player, machine);
    } else {
      effect_tick(player);
    }
    pass_a(player, machine);
    pass_b(player, machine);
  }
  free_module(player, machine);
  return 0;
}
