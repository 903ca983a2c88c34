// The module loader on any bytes: the header check and the notice zorvante-mod2wav prints, the shape the
// data-file check trusts, and the load itself through DOS into pattern memory and the card's DRAM. A whole
// module must be read exactly as far as its shape says. Samples are cut short first (fuzz/short_samples.h),
// but in fuzz_module_loader_full, built from this file with ZORVANTE_FUZZ_FULL_SAMPLES, which takes the
// declared lengths as they are.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/short_samples.h"
#include "host/mod2wav/module_render.h"
#include "platform/machine.h"
#include "player/module_loader.h"
#include "player/player.h"

using namespace zorvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef ZORVANTE_FUZZ_FULL_SAMPLES
  const std::vector<uint8_t> bytes(data, data + size);
#else
  const std::vector<uint8_t> bytes = with_short_samples({data, size}, k_fuzz_loader_sample_words);
#endif
  const std::span<const uint8_t> file(bytes);
  (void)check_module_header(file);
  (void)ignored_effects(file);
  const std::optional<ModuleShape> shape = module_shape(file.first(std::min<size_t>(file.size(), 1084)));

  Machine machine;
  Dos& dos = machine.dos();
  dos.resize(dos.psp_seg(), 0x1000);
  dos.map_bytes("M.MOD", bytes);
  const uint8_t name[] = {'M', '.', 'M', 'O', 'D', 0};
  machine.memory().write_block(0x60, 0, name);
  const std::optional<uint16_t> handle = dos.open_read_only({0x60, 0});
  if (!handle) std::abort();
  Player player;
  player.gus_base = machine.gf1()->base_port();
  player_reset_state(player);
  gus_init(player, machine);
  const LoadResult loaded = load_module(player, machine, *handle);
  if (loaded.ok && !player.load_short_read) {
    // Read to the module's last byte, no further.
    if (!shape || *dos.position(*handle) != shape->total_bytes()) std::abort();
    if (player.pattern_count != shape->pattern_count || player.channel_count != shape->channel_count)
      std::abort();
  }
  free_module(player, machine);
  return 0;
}
