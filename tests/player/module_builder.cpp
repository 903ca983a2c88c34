/*
 * Turns a described module into the bytes of a MOD file and puts them in front of the loader as a
 * DOS file on an emulated machine. bytes() writes the header, the patterns and the sample data in
 * that order, the first two sized by header_bytes() and pattern_bytes(). load() passes that image
 * to open(), resets the player, sets up the card and gives the stored handle to load_module. The
 * bench keeps the host path so that its destructor can delete the file.
 */
#include "tests/player/module_builder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace zorvante::test {

int TestModule::pattern_count() const {
  // Takes the highest of the 128 order entries, including those past song_length, so orders {0, 2}
  // give 3 patterns. A cell's pattern must be below this count, since bytes() sizes the pattern
  // area from it.
  std::vector<uint8_t> all = orders;
  all.resize(128, 0);
  return *std::max_element(all.begin(), all.end()) + 1;
}

std::vector<uint8_t> TestModule::bytes() const {
  const bool layout_31 = !signature.empty();
  const int records = layout_31 ? 31 : 15;
  std::vector<uint8_t> out(header_bytes(), 0);
  for (int i = 0; i < 20; ++i) out[size_t(i)] = uint8_t('a' + i);
  for (int k = 0; k < records && k < int(samples.size()); ++k) {
    const TestSample& s = samples[size_t(k)];
    const size_t at = 20 + 30 * size_t(k);
    out[at + 22] = uint8_t(s.words >> 8);
    out[at + 23] = uint8_t(s.words);
    out[at + 24] = s.finetune;
    out[at + 25] = s.volume;
    out[at + 26] = uint8_t(s.loop_start >> 8);
    out[at + 27] = uint8_t(s.loop_start);
    out[at + 28] = uint8_t(s.loop_length >> 8);
    out[at + 29] = uint8_t(s.loop_length);
  }
  // The order list follows the 20-byte title, the 30-byte records and two single bytes: 20 + 31 *
  // 30 + 2 = 952, or 20 + 15 * 30 + 2 = 472.
  const size_t order_at = layout_31 ? 952 : 472;
  out[order_at - 2] = song_length;
  out[order_at - 1] = restart_position;
  for (size_t i = 0; i < orders.size() && i < 128; ++i) out[order_at + i] = orders[i];
  if (layout_31)
    for (size_t i = 0; i < 4; ++i) out[1080 + i] = uint8_t(signature[i]);

  const size_t pattern_start = out.size();
  out.resize(pattern_start + pattern_bytes(), 0);
  for (const auto& [key, cell] : cells) {
    const auto [pattern, row, channel] = key;
    const size_t at = pattern_start + size_t(pattern) * 256 * size_t(channels) +
                      size_t(row) * 4 * size_t(channels) + 4 * size_t(channel);
    // The sample number is split over two bytes: sample 20 with period 428 (0x1AC) and no effect
    // gives 11 AC 40 00.
    out[at + 0] = uint8_t((cell.sample & 0xF0) | ((cell.period >> 8) & 0x0F));
    out[at + 1] = uint8_t(cell.period);
    out[at + 2] = uint8_t(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
    out[at + 3] = cell.parameter;
  }
  for (int k = 0; k < records && k < int(samples.size()); ++k) {
    const TestSample& s = samples[size_t(k)];
    const uint32_t n = s.data_bytes != 0xFFFFFFFF ? s.data_bytes : uint32_t(s.words) * 2;
    for (uint32_t i = 0; i < n; ++i) out.push_back(sample_byte(k + 1, i));
  }
  return out;
}

PlayerBench::PlayerBench(MachineConfig config) : machine(config) {
  // As startup does: the program keeps 64 KB and gives the rest back to DOS.
  machine.dos().resize(machine.dos().psp_seg(), 0x1000);
  if (config.gus_base) player.gus_base = *config.gus_base;
}

PlayerBench::~PlayerBench() {
  if (!path.empty()) std::filesystem::remove(path);
}

uint16_t PlayerBench::open(const std::vector<uint8_t>& bytes, uint32_t prefix) {
  static std::atomic<int> serial{0};
  path = std::filesystem::temp_directory_path() /
         ("zorvante_player_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".mod");
  {
    // The inner scope closes the stream, so the bytes are written out before DOS opens the file.
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> junk(prefix, char(0x5A));
    out.write(junk.data(), std::streamsize(junk.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  machine.dos().map_file("MODULE.MOD", path);
  const char name[] = "MODULE.MOD";
  machine.memory().write_block(0x0060, 0, std::span(reinterpret_cast<const uint8_t*>(name), sizeof name));
  handle = machine.dos().open_read_only({0x0060, 0}).value();
  machine.dos().seek(handle, Dos::SeekFrom::start, int32_t(prefix));
  return handle;
}

LoadResult PlayerBench::load(const TestModule& module, uint32_t prefix) {
  open(module.bytes(), prefix);
  player_reset_state(player);
  gus_init(player, machine);
  return load_module(player, machine, handle);
}

int64_t timer_interrupt_ns(int64_t t0, int64_t k) {
  // Rounds up to a whole nanosecond: k = 1 gives 999,848 from 999,847.47. Counting from t0 each
  // time keeps the rounding from adding up.
  return t0 + (k * 1193 * 1'000'000'000LL + 1'193'181) / 1'193'182;
}

}  // namespace zorvante::test
