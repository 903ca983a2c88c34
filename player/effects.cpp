/*
 * Turns a channel's effect number and parameter byte into changes of period, frequency, volume,
 * sample offset and trigger state, and for a few commands into changes of the song's position and
 * timing. run_row_effect must come before run_tick_effect within a row, because it fills in
 * remembered parameters and the arpeggio periods that the tick handler reads back from the
 * channel. The period is the lasting pitch and the frequency is what is derived from it, so
 * arpeggio and vibrato change only the frequency while slides move both.
 */
#include "player/effects.h"

#include <algorithm>

#include "player/player.h"
#include "player/tables.h"

namespace zorvante {

namespace {

constexpr uint16_t k_max_volume = 63;

// finetune_row advances by 72 per table row, so 144 selects row 2; the mask keeps the index within
// 0..15.
const std::array<uint16_t, k_notes_per_row>& period_row(const ChannelState& c) {
  return period_table[size_t(c.finetune_row / 72) & 15];
}
uint16_t smallest_period(const ChannelState& c) {
  return period_row(c).back();
}
uint16_t largest_period(const ChannelState& c) {
  return period_row(c).front();
}

// Leaves c.period alone, so a caller can pass a passing pitch without losing the note it departs
// from.
void set_frequency(ChannelState& c, uint32_t period) {
  c.frequency = frequency_of_period(period);
}

uint8_t high_nibble(uint8_t v) {
  return uint8_t(v >> 4);
}
uint8_t low_nibble(uint8_t v) {
  return uint8_t(v & 0x0F);
}

// Both nibbles count here: up 3 with down 1 raises the volume by 2. Command A in run_tick_effect
// instead ignores the down nibble when up is not 0.
void volume_slide(ChannelState& c, uint8_t up, uint8_t down) {
  const int v = std::clamp(int(c.volume) + up - down, 0, int(k_max_volume));
  c.volume = uint16_t(v);
}

// The subtraction is done in int, so a large step goes negative and is clamped instead of wrapping
// in 16 bits.
void porta_up(ChannelState& c, uint8_t amount) {
  const int p = int(c.period) - amount;
  c.period = uint16_t(std::max(p, int(smallest_period(c))));
  set_frequency(c, c.period);
}

void porta_down(ChannelState& c, uint8_t amount) {
  c.period = uint16_t(std::min(int(c.period) + amount, int(largest_period(c))));
  set_frequency(c, c.period);
}

// Stops exactly on the target: period 400, target 410 and speed 16 give 410, not 416.
void tone_porta_step(ChannelState& c, uint8_t speed) {
  if (c.period < c.porta_target) {
    c.period = uint16_t(std::min(int(c.period) + speed, int(c.porta_target)));
  } else if (c.period > c.porta_target) {
    c.period = uint16_t(std::max(int(c.period) - speed, int(c.porta_target)));
  }
  set_frequency(c, c.period);
}

// The 8-bit position wraps once per wave: speed 4 adds 16 a tick, so a wave takes 16 ticks. Each
// half runs through the 32 table entries, and the depth scales an entry in 128ths.
void vibrato_step(ChannelState& c, uint8_t speed, uint8_t depth) {
  c.vibrato_position = uint8_t(c.vibrato_position + 4 * speed);
  const int delta = (vibrato_table[(c.vibrato_position >> 2) & 31] * depth) >> 7;
  // The first half of the wave lowers the period: the pitch rises first.
  const int p = c.vibrato_position < 128 ? int(c.period) - delta : int(c.period) + delta;
  set_frequency(c, uint32_t(std::clamp(p, int(smallest_period(c)), int(largest_period(c)))));
}

// Parameter 0x47 on note 10 stores the periods of notes 10, 14 and 17; notes past the row's end
// stay at 35. Parameter 0 stores the same period three times, so the tick handler holds the pitch.
void arpeggio_setup(ChannelState& c) {
  const int n = note_of_period(c.period);
  const auto& row = period_row(c);
  const uint8_t x = high_nibble(c.parameter), y = low_nibble(c.parameter);
  c.arpeggio_periods = {row[size_t(n)], row[size_t(std::min(n + x, 35))], row[size_t(std::min(n + y, 35))]};
}

// Values 1..31 set the ticks per row and 32..255 the tempo: 125 gives 50 ticks a second, an
// increment of 2^32 / 20.
void set_speed_or_tempo(Player& p, uint8_t value) {
  if (value == 0) return;
  if (value < 32) {
    p.song_speed = value;
    p.tick_countdown = value;  // the current row already lasts this long
  } else {
    // Takes effect from the next interrupt; the accumulator keeps its fraction.
    p.tick_increment = tick_increment_for(ticks_per_second(value));
  }
}

// The parameter is read as two decimal digits: 0x25 names row 25, and 0x99 is first limited to
// 0x63, row 63.
void pattern_break(Player& p, uint8_t parameter) {
  p.pattern_row = 63;
  const uint8_t limited = std::min<uint8_t>(parameter, 0x63);
  const uint16_t row = uint16_t(10 * high_nibble(limited) + low_nibble(limited));
  // Deliberate: digits that are not decimal can name rows 64 and 65, beyond the pattern; they start it at row
  // 0.
  p.break_row = row < 64 ? row : 0;
}

void row_extended(ChannelState& c, uint8_t sub, uint8_t x) {
  switch (sub) {
    case 0x1:
      porta_up(c, x);
      break;
    case 0x2:
      porta_down(c, x);
      break;
    case 0xA:
      c.volume = uint16_t(std::min<int>(c.volume + x, k_max_volume));
      break;
    case 0xB:
      c.volume = uint16_t(std::max<int>(int(c.volume) - x, 0));
      break;
    default:
      break;  // E9x, ECx, EDx act on later ticks; the rest are not played
  }
}

void tick_extended(ChannelState& c, uint8_t sub, uint8_t x) {
  switch (sub) {
    case 0x9:  // retrigger every x ticks within the row
      if (c.row_tick == x) {
        // Restarting the count lets the same row retrigger again after another x ticks.
        c.row_tick = 0;
        c.trigger_state = 2;
      }
      break;
    case 0xC:  // note cut: the voice holds still; its volume stays
      if (c.row_tick == x) {
        c.period = 0;
        c.frequency = 0;
      }
      break;
    case 0xD:  // note delay: the row's note starts now
      if (c.row_tick == x) {
        c.trigger_state = 2;
        c.vibrato_position = 0;
        // A delayed note takes its pitch from porta_target, which must already hold the row's
        // period.
        c.period = c.porta_target;
        set_frequency(c, c.period);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void run_row_effect(Player& player, ChannelState& c) {
  const uint8_t xx = c.parameter;
  switch (c.effect) {
    case 0x0:
      arpeggio_setup(c);
      break;
    case 0x3:
      if (xx != 0) c.porta_speed = xx;
      // Written back because the tick handler takes the speed from the parameter; 0 thus repeats
      // the last speed.
      c.parameter = c.porta_speed;
      break;
    case 0x4: {
      // Each nibble is remembered on its own: 0x40 after 0x35 plays as 0x45. The stored speed
      // stays in the high nibble, the depth in the low one.
      const uint8_t speed = high_nibble(xx) ? high_nibble(xx) : high_nibble(c.vibrato_speed);
      const uint8_t depth = low_nibble(xx) ? low_nibble(xx) : c.vibrato_depth;
      c.vibrato_speed = uint8_t(speed << 4);
      c.vibrato_depth = depth;
      c.parameter = uint8_t(speed * 16 + depth);
      break;
    }
    case 0x9: {
      // 0x12 starts at byte 4,608; in a sample ending at 4,000 it is pulled back to 3,999.
      uint32_t offset = uint32_t(xx) * 256;
      // Deliberate: an empty sample (end 0) keeps offset 0 rather than wrapping to 65,535 beyond it.
      if (offset >= c.sample_end) offset = c.sample_end > 0 ? c.sample_end - 1u : 0u;
      c.sample_offset = uint16_t(offset);
      break;
    }
    case 0xB:
      player.pattern_row = 63;
      player.song_position = xx;
      break;
    case 0xC:
      c.volume = std::min<uint16_t>(xx, k_max_volume);
      break;
    case 0xD:
      pattern_break(player, xx);
      break;
    case 0xE:
      row_extended(c, high_nibble(xx), low_nibble(xx));
      break;
    case 0xF:
      set_speed_or_tempo(player, xx);
      break;
    default:
      break;  // 1, 2, 5, 6, A act on later ticks; 7 and 8 are not played
  }
}

void run_tick_effect(Player& /*player*/, ChannelState& c) {
  const uint8_t xx = c.parameter;
  const uint8_t x = high_nibble(xx), y = low_nibble(xx);
  switch (c.effect) {
    case 0x0:
      set_frequency(c, c.arpeggio_periods[c.arpeggio_phase]);
      break;
    case 0x1:
      porta_up(c, xx);
      break;
    case 0x2:
      porta_down(c, xx);
      break;
    case 0x3:
      tone_porta_step(c, xx);
      break;
    case 0x4:
      vibrato_step(c, x, y);
      break;
    case 0x5:
      volume_slide(c, x, y);
      // The parameter holds the volume slide here, so the speed comes from the last command 3.
      tone_porta_step(c, c.porta_speed);
      break;
    case 0x6:
      volume_slide(c, x, y);
      vibrato_step(c, high_nibble(c.vibrato_speed), c.vibrato_depth);
      break;
    case 0xA:
      if (x != 0) {
        c.volume = uint16_t(std::min<int>(c.volume + x, k_max_volume));
      } else {
        c.volume = uint16_t(std::max<int>(int(c.volume) - y, 0));
      }
      break;
    case 0xE:
      tick_extended(c, x, y);
      break;
    default:
      break;
  }
}

}  // namespace zorvante
