#include "player/replay_engine.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/effects.h"
#include "player/gus_driver.h"
#include "player/player.h"
#include "player/tables.h"

namespace zorvante {

namespace {

// The SampleInfo of a sample number, or an empty one for numbers the module has no record for.
const SampleInfo& sample_info(const Player& player, uint8_t number) {
  static constexpr SampleInfo k_no_sample{};
  // Deliberate: a sample number above the layout's 15 or 31 plays nothing (an empty, silent sample).
  if (number == 0 || number > player.sample_count) return k_no_sample;
  return player.samples[size_t(number - 1)];
}

void fetch_pattern(Player& player) {
  if ((player.song_position & 0xFF) >= player.song_length)
    player.song_position = player.restart_position < 120 ? player.restart_position : 0;
  const uint8_t order = uint8_t(player.song_position & 0x7F);
  const uint32_t pattern = player.order_table[order];
  player.row_pointer =
      pattern * 256u * player.channel_count + uint32_t(player.break_row) * player.channel_count * 4u;
  player.pattern_row = player.break_row;
  player.break_row = 0;
  player.song_position = uint16_t(player.song_position + 1);
  player.fetched_order = order;
  ++player.pattern_fetches;
}

bool is_extended(const ChannelState& c, uint8_t sub) {
  return c.effect == 0xE && (c.parameter >> 4) == sub;
}

void start_note_sample(const Player& player, ChannelState& c, uint8_t number) {
  const SampleInfo& info = sample_info(player, number);
  c.previous_sample = c.sample_number;
  c.sample_number = number;
  c.volume = std::min<uint16_t>(info.volume, 63);
  c.trigger_state = 1;
  c.dram_start = info.dram_start;
  c.loop_start = info.loop_start;
  c.loop_length = info.loop_length;
  c.finetune_row = uint16_t((info.finetune & 0x0F) * 72);
  c.sample_end = info.length;
  c.voice_mode = 0;
  if (c.loop_length > 2) {
    c.voice_mode = 8;
    if (uint32_t(c.loop_start) + c.loop_length <= c.sample_end)
      c.sample_end = uint16_t(c.loop_start + c.loop_length);
  }
}

void read_cell(Player& player, ChannelState& c, const std::array<uint8_t, 4>& cell) {
  c.tick_start_volume = c.volume;
  const uint8_t number = uint8_t((cell[0] & 0xF0) + (cell[2] >> 4));
  if (number != 0) start_note_sample(player, c, number);
  const uint32_t period = uint32_t((cell[0] & 0x0F) << 8) + cell[1];
  const uint8_t effect = cell[2] & 0x0F;
  const uint8_t parameter = cell[3];
  if (period != 0) {
    const uint16_t q = period_table[size_t(c.finetune_row / 72) & 15][size_t(note_of_period(period))];
    c.porta_target = q;
    if (effect == 3 || effect == 5) {
      // A tone portamento only sets the target; the voice glides there.
    } else if (effect == 0xE && (parameter & 0xF0) == 0xD0 && (parameter & 0x0F) != 0) {
      c.trigger_state = 0;  // the delay starts the note later
    } else {
      c.trigger_state = 2;
      c.vibrato_position = 0;
      c.period = q;
      c.frequency = frequency_of_period(q);
    }
  }
  c.arpeggio_phase = 0;
  c.effect = effect;
  c.parameter = parameter;
  // Commands from 7 up (but for note cut and delay) undo the pitch offsets of a vibrato or arpeggio.
  if (c.effect >= 7 && !is_extended(c, 0xC) && !is_extended(c, 0xD))
    c.frequency = frequency_of_period(c.period);
  run_row_effect(player, c);
  c.row_tick = 0;
}

}  // namespace

void row_step(Player& player, Machine& machine) {
  player.tick_countdown = player.song_speed;
  if (player.pattern_row >= 64) fetch_pattern(player);
  player.played_order = player.fetched_order;
  player.played_row = uint8_t(player.pattern_row);
  ++player.rows_played;
  const uint32_t row_bytes = uint32_t(player.channel_count) * 4u;
  const bool inside =
      player.pattern_memory != 0 && player.row_pointer + row_bytes <= player.pattern_memory_bytes;
  for (int i = 0; i < player.channel_count; ++i) {
    std::array<uint8_t, 4> cell{};
    // Deliberate: a row outside the pattern memory (none is reachable from a loaded module) reads as empty.
    if (inside) {
      const uint32_t at = (uint32_t(player.pattern_memory) << 4) + player.row_pointer + 4u * uint32_t(i);
      for (uint32_t b = 0; b < 4; ++b) cell[b] = machine.memory().read_linear(at + b);
    }
    read_cell(player, player.channels[size_t(i)], cell);
  }
  player.pattern_row = uint16_t(player.pattern_row + 1);
  player.row_pointer += row_bytes;
}

void effect_tick(Player& player) {
  for (int i = 0; i < player.channel_count; ++i) {
    ChannelState& c = player.channels[size_t(i)];
    c.tick_start_volume = c.volume;
    c.row_tick = uint16_t(c.row_tick + 1);
    c.arpeggio_phase = uint8_t((c.arpeggio_phase + 1) % 3);
    if (c.effect == 0 && c.parameter == 0) continue;
    run_tick_effect(player, c);
  }
}

void pass_a(Player& player, Machine& machine) {
  GusPorts gus(machine, player.gus_base);
  for (int i = 0; i < player.channel_count; ++i) {
    ChannelState& c = player.channels[size_t(i)];
    gus.select_voice(i);
    const bool ramp = c.trigger_state == 2 ||
                      (c.trigger_state == 1 && c.sample_number != c.previous_sample) ||
                      (c.trigger_state == 0 && c.sample_offset != 0);
    if (!ramp) continue;
    const uint16_t from = gf1_volume(c.tick_start_volume, player.master_scale);
    c.tick_start_volume = 0;
    gus.ramp_down(from);
  }
}

void pass_b(Player& player, Machine& machine) {
  GusPorts gus(machine, player.gus_base);
  for (int i = 0; i < player.channel_count; ++i) {
    ChannelState& c = player.channels[size_t(i)];
    gus.select_voice(i);
    const bool new_sample = c.sample_number != c.previous_sample;
    const uint32_t start = c.dram_start;
    auto end_and_loop = [&] {
      gus.set_end_and_loop((start + c.sample_end) & 0xFFFFFF, (start + c.loop_start) & 0xFFFFFF);
    };
    if (c.trigger_state == 2) {
      gus.stop_voice();
      gus.delay();
      gus.set_position((start + c.sample_offset) & 0xFFFFFF);
      if (new_sample) {
        end_and_loop();
        gus.stop_voice();
      }
    } else if (c.trigger_state == 1 && new_sample) {
      // The playing voice goes on in the new sample at the offset it had reached in the old one.
      uint16_t reached = 0;
      const uint16_t position = gus.read_position();
      // Deliberate: a channel that had no sample before (or one the module has no record of) starts at 0.
      if (c.previous_sample != 0 && c.previous_sample <= player.sample_count) {
        reached =
            uint16_t(position - uint16_t(player.samples[size_t(c.previous_sample - 1)].dram_start & 0xFFFF));
        if (reached >= c.sample_end) reached = c.sample_end > 0 ? uint16_t(c.sample_end - 1) : 0;
      }
      if (c.sample_offset == 0) c.sample_offset = reached;
      gus.set_position((start + c.sample_offset) & 0xFFFFFF);
      end_and_loop();
      // Deliberate: an empty sample is not started, so nothing of the bytes around it sounds.
      gus.start_voice(c.sample_end == 0 ? k_voice_stop : c.voice_mode);
    } else if (c.trigger_state == 0 && c.sample_offset != 0) {
      gus.set_position((start + c.sample_offset) & 0xFFFFFF);
    }
    gus.set_volume(gf1_volume(c.tick_start_volume, player.master_scale),
                   gf1_volume(c.volume, player.master_scale));
    gus.set_frequency(c.frequency);
  }
  // The row's notes start together, as close as the port writes allow.
  for (int i = 0; i < player.channel_count; ++i) {
    ChannelState& c = player.channels[size_t(i)];
    gus.select_voice(i);
    if (c.trigger_state == 2) gus.start_voice(c.sample_end == 0 ? k_voice_stop : c.voice_mode);
    c.trigger_state = 0;
    c.sample_offset = 0;
  }
  // Out of reach of phases 4 and 5 until the next tick.
  player.interrupt_phase = uint16_t(1u << player.channel_count);
}

void timer_tick_handler(Player& player, Machine& machine) {
  // Acknowledge first and let other interrupts in: the work below may take a while.
  machine.out8(Pic::k_command_port, Pic::k_eoi);
  machine.sti();
  player.interrupt_phase = uint16_t(player.interrupt_phase + 1);
  const uint32_t before = player.tick_accumulator;
  player.tick_accumulator += player.tick_increment;
  if (player.tick_accumulator < before) {  // the carry out: a tick
    player.interrupt_phase = 0;
    player.tick_countdown = uint16_t(player.tick_countdown - 1);
    if (player.tick_countdown == 0) {
      row_step(player, machine);
    } else {
      effect_tick(player);
    }
  } else if (player.interrupt_phase == 4) {
    pass_a(player, machine);
  } else if (player.interrupt_phase == 5) {
    pass_b(player, machine);
  }
  player.chain_countdown = uint16_t(player.chain_countdown - 1);
  if (player.chain_countdown == 0) {
    player.chain_countdown = k_chain_interval;
    // The system clock keeps its 18.2 Hz: the saved handler sees every 55th interrupt.
    machine.call_far(player.saved_vector);
  }
}

}  // namespace zorvante
