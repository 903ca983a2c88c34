// zorvante-mod2wav's path on any bytes: the header check, then load and two seconds of replay through the
// timer interrupt and the chip model, the samples summed so none is optimised away. The first byte chooses
// whether the module must pass the header check first (as the tool does) or goes to the loader regardless.
// Samples are cut short first (fuzz/short_samples.h).
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/short_samples.h"
#include "host/mod2wav/module_render.h"

using namespace zorvante;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool checked = data[0] & 1;
  std::vector<uint8_t> file = with_short_samples({data + 1, size - 1});
  if (checked && check_module_header(file)) return 0;
  int64_t sum = 0;
  render_module(std::move(file), RenderSettings{.duration_ns = 2'000'000'000},
                [&](std::span<const int16_t> stereo, int) {
                  for (const int16_t s : stereo) sum += s;
                });
  volatile int64_t keep = sum;
  (void)keep;
  return 0;
}
