#pragma once
// The music player: the module loader, the GF1 driver, the replay engine on the timer interrupt, the effects
// and the six control operations the program calls. All of its state is one Player owned by the program
// instance; the engine runs inside the timer handler that start_playback installs on interrupt 8.
#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace zorvante {

// One sample of the loaded module, as placed in the card's DRAM.
struct SampleInfo {
  uint32_t dram_start = 0;   // 24-bit DRAM address of the first byte
  uint16_t length = 0;       // bytes; 0 for an empty sample
  uint8_t volume = 0;        // default volume as stored (0..64)
  uint8_t finetune = 0;      // as stored (low 4 bits used)
  uint16_t loop_start = 0;   // bytes
  uint16_t loop_length = 0;  // bytes
};

// The replay state of one module channel; channel i drives GF1 voice i.
struct ChannelState {
  uint32_t dram_start = 0;  // 24-bit DRAM address of the channel's sample
  uint16_t frequency = 0;   // GF1 frequency control sent every tick
  uint16_t volume = 0;      // 0..63
  uint16_t tick_start_volume = 0;
  uint16_t finetune_row = 0;  // finetune * 72: byte offset of the sample's row in period_table
  uint16_t loop_start = 0;
  uint16_t loop_length = 0;
  uint16_t sample_end = 0;
  uint16_t period = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
  uint8_t vibrato_position = 0;
  uint8_t vibrato_depth = 0;  // low nibble
  uint8_t vibrato_speed = 0;  // kept in the high nibble
  uint16_t porta_target = 0;
  uint8_t porta_speed = 0;
  uint16_t row_tick = 0;
  uint8_t sample_number = 0;
  uint8_t previous_sample = 0;
  std::array<uint16_t, 3> arpeggio_periods{};
  uint8_t arpeggio_phase = 0;
  uint8_t trigger_state = 0;  // 0 nothing, 1 switch to a new sample, 2 start the voice
  uint8_t voice_mode = 0;     // 0 play once, 8 loop
  uint16_t sample_offset = 0;
};

inline constexpr int k_max_channels = 8;
inline constexpr int k_sample_count = 31;
inline constexpr int k_module_header_bytes = 1084;
inline constexpr int k_order_entries = 128;

struct Player {
  Player() = default;
  Player(const Player&) = delete;
  // Assignable, so that a snapshot of a step start can put a player's state back in place: the timer
  // handler registered for this player keeps pointing at it. Never copied into a new player.
  Player& operator=(const Player&) = default;

  uint16_t gus_base = 0x220;

  // Filled by the loader.
  uint8_t sample_layout_31 = 0;
  uint16_t channel_count = 4;
  uint16_t master_scale = 64;
  std::array<uint8_t, k_module_header_bytes> module_header{};
  uint8_t song_length = 0;
  uint8_t restart_position = 0;
  std::array<uint8_t, k_order_entries> order_table{};
  uint16_t pattern_memory = 0;        // segment of the DOS block holding all patterns; 0 when none
  uint32_t pattern_memory_bytes = 0;  // its size, so the engine never reads past it
  uint16_t pattern_count = 0;
  std::array<SampleInfo, k_sample_count> samples{};
  uint16_t sample_count = 0;  // SampleInfo entries the loaded layout has (15 or 31)
  uint32_t dram_next = 0;
  uint16_t load_error = 0;
  uint16_t module_handle = 0;
  uint16_t sample_buffer = 0;    // segment of the 64 KB transfer block, only during a load
  bool module_loaded = false;    // a successful load not yet freed: start_playback plays only then
  bool load_short_read = false;  // the last load's file ended before the module did

  // The replay engine.
  uint16_t song_position = 0;  // order index of the next pattern to fetch (read by the show)
  uint16_t pattern_row = 64;   // rows started in the current pattern (read by the show)
  uint16_t song_speed = 6;
  uint16_t tick_countdown = 1;
  uint16_t break_row = 0;
  uint32_t row_pointer = 0;  // byte offset in pattern_memory of the next row
  std::array<ChannelState, k_max_channels> channels{};
  uint32_t pattern_fetches = 0;  // patterns fetched since start_playback (for tools that follow the song)
  uint8_t fetched_order = 0;     // the order index of the last fetch
  uint32_t rows_played = 0;      // rows started since start_playback (for tools that follow the song)
  uint8_t played_order = 0;      // the order index and row of the last row started
  uint8_t played_row = 0;

  // Timing.
  uint32_t tick_increment = 0;
  uint32_t tick_accumulator = 0;
  uint16_t interrupt_phase = 0;
  uint16_t chain_countdown = 55;

  // Control: the vector that was on interrupt 8 before start_playback, and our own handler's address.
  FarPtr saved_vector{};
  FarPtr handler{};
  Machine* handler_machine = nullptr;  // the machine `handler` was registered on
  bool handler_installed = false;
};

void player_reset_state(Player& player);
void gus_init(Player& player, Machine& machine);

struct LoadResult {
  bool ok = false;
  uint16_t error_code = 0;
  uint16_t handle = 0;
};
LoadResult load_module(Player& player, Machine& machine, uint16_t stream_handle);

void start_playback(Player& player, Machine& machine);
void stop_playback(Player& player, Machine& machine);
void free_module(Player& player, Machine& machine);

}  // namespace zorvante
