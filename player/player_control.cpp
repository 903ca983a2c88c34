// The six control operations' timer and vector handling, and the reset of the song state.
#include "platform/machine.h"
#include "player/gus_driver.h"
#include "player/player.h"
#include "player/replay_engine.h"

namespace zorvante {

namespace {

constexpr uint8_t k_timer_interrupt = 8;
constexpr uint8_t k_pit_channel0_mode3 = 0x36;  // channel 0, low then high byte, square wave, binary
constexpr uint16_t k_player_divisor = 1193;     // 1,193,182 / 1193: about 1000.15 interrupts per second
constexpr uint8_t k_output_on = 1;
constexpr uint8_t k_output_off = 3;

void program_timer(Machine& machine, uint16_t divisor) {
  machine.out8(Pit::k_control_port, k_pit_channel0_mode3);
  machine.out8(Pit::k_channel0_port, uint8_t(divisor & 0xFF));
  machine.out8(Pit::k_channel0_port, uint8_t(divisor >> 8));
}

}  // namespace

void player_reset_state(Player& player) {
  player.pattern_row = 64;
  player.song_position = 0;
  player.song_speed = 6;
  player.tick_countdown = 1;
}

void start_playback(Player& player, Machine& machine) {
  // Deliberate: without a loaded module (a load that failed at the music change) the music stays silent
  // rather than playing from released memory.
  if (!player.module_loaded) return;
  machine.cli();
  player.chain_countdown = k_chain_interval;
  for (int i = 0; i < player.channel_count; ++i) {
    player.channels[size_t(i)].frequency = 0;
    player.channels[size_t(i)].volume = 0;
  }
  // Deliberate: the channels forget their sample numbers, so the first notes of the next module program
  // their own end and loop addresses even where its sample numbers match the last module's.
  for (ChannelState& c : player.channels) {
    c.sample_number = 0;
    c.previous_sample = 0;
  }
  if (player.handler_machine != &machine) {
    // One routine per player and machine, registered once.
    player.handler = machine.register_native([&player, &machine] { timer_tick_handler(player, machine); });
    player.handler_machine = &machine;
  }
  player.saved_vector = machine.vector(k_timer_interrupt);
  machine.set_vector(k_timer_interrupt, player.handler);
  player.handler_installed = true;
  program_timer(machine, k_player_divisor);
  player.tick_increment = k_default_tick_increment;
  player.tick_accumulator = 0;
  player.interrupt_phase = 20;
  player.pattern_fetches = 0;
  player.rows_played = 0;
  GusPorts(machine, player.gus_base).mix_control(k_output_on);
  machine.sti();
}

void stop_playback(Player& player, Machine& machine) {
  GusPorts gus(machine, player.gus_base);
  machine.cli();
  gus.mix_control(k_output_off);
  program_timer(machine, 0);  // 0 counts as 65,536: the BIOS's 18.2 Hz
  // Deliberate: the vector goes back only if our handler was put there, so a stop after a silent music
  // change leaves the BIOS handler alone.
  if (player.handler_installed) machine.set_vector(k_timer_interrupt, player.saved_vector);
  player.handler_installed = false;
  machine.sti();
  gus.stop_voices(k_active_voices);
}

}  // namespace zorvante
