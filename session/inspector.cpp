/*
 * Builds one InspectorState by copying registers, player fields and show values out of a machine
 * and a program it sees as const. The session overload of inspect works out where the show is and
 * hands that to the other overload, which runs one gather function per section. The VGA section
 * has to come first, because the pages section takes the start address from it. Pattern cells are
 * read from emulated memory and decoded by music_cell, while the beam's position is calculated
 * from the clock.
 */
#include "session/inspector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "display/display.h"
#include "platform/gf1_voice.h"
#include "player/tables.h"
#include "session/show_step_names.h"
#include "show/show_state.h"

namespace zorvante {

namespace {

// Entry n names the period in period_table[0][n], so the order here must stay that of the table.
constexpr std::array<std::string_view, 36> k_note_names = {
    "C-1", "C#1", "D-1", "D#1", "E-1", "F-1", "F#1", "G-1", "G#1", "A-1", "A#1", "B-1",
    "C-2", "C#2", "D-2", "D#2", "E-2", "F-2", "F#2", "G-2", "G#2", "A-2", "A#2", "B-2",
    "C-3", "C#3", "D-3", "D#3", "E-3", "F-3", "F#3", "G-3", "G#3", "A-3", "A#3", "B-3"};

// A 12-bit volume of 0x800 is 2^-8 of full scale (-48 dB); 256 steps are one octave (6 dB), so the meter is
// linear in decibels from there to 4095.
constexpr int k_meter_floor = 0x800;
// 2047 steps, the divisor that makes a volume of 4095 come out as exactly 1000 per mille.
constexpr int k_meter_span = 4095 - k_meter_floor;

InspectorVga gather_vga(const Vga& vga, int64_t now_ns) {
  InspectorVga v;
  v.start_address = vga.start_address();
  // The shifts bind tighter than the ors: bit 4 moves up to bit 8 and bit 6 to bit 9, so with all
  // ten bits set the result is 0x3FF.
  v.line_compare = uint16_t(vga.crtc(0x18) | (vga.crtc(0x07) & 0x10) << 4 | (vga.crtc(0x09) & 0x40) << 3);
  v.max_scan_line = uint8_t(vga.crtc(0x09) & 0x1F);
  v.double_scan = (vga.crtc(0x09) & 0x80) != 0;
  v.row_offset = vga.crtc(0x13);
  v.pel_panning = vga.attribute(0x13);
  v.map_mask = vga.sequencer(2);
  v.memory_mode = vga.sequencer(4);
  v.read_map_select = vga.graphics(4);
  v.graphics_mode = (vga.graphics(6) & 0x01) != 0;
  v.display_on = vga.palette_address_source();
  // line_at keeps counting across refreshes; the remainder is the line within the current one.
  v.scanline = int(Vga::line_at(now_ns) % Vga::k_lines_per_frame);
  v.input_status_1 = input_status_1_at(now_ns);
  v.vertical_retrace = (v.input_status_1 & 0x08) != 0;
  v.display_blanked = (v.input_status_1 & 0x01) != 0;
  return v;
}

// Decides two things at once: where gather_pages finds the drawn page, and whether
// gather_step_values adds page_toggle.
bool uses_page_toggle(int step) {
  // The effects group's seven steps flip their pages through page_toggle.
  switch (step) {
    case 3:
    case 4:
    case 5:
    case 7:
    case 9:
    case 11:
    case 12:
      return true;
    default:
      return false;
  }
}

InspectorPages gather_pages(const InspectorVga& vga, const Program& program, int step) {
  InspectorPages pages;
  pages.shown = vga.start_address;
  pages.drawn_segment = program.globals.draw_seg;
  // Without show state there is no group to ask, so draw_seg stands whatever the step.
  if (program.show && uses_page_toggle(step)) {
    pages.drawn_source = DrawnPageSource::page_toggle;
    pages.drawn_segment = hidden_page_segment(program.show->group);
  }
  // A segment step is 16 bytes: 0xA3E8 lies 0x3E8 segments above 0xA000, which gives offset
  // 0x3E80, the second page.
  pages.drawn = uint16_t((pages.drawn_segment - k_video_seg) * 16);
  return pages;
}

InspectorMusic gather_music(const Memory& memory, const Player& player, const InspectorPlace& place) {
  InspectorMusic m;
  // Clamped because the channel and cell arrays hold k_max_channels entries.
  m.channel_count = std::min<int>(player.channel_count, k_max_channels);
  for (int i = 0; i < m.channel_count; ++i) {
    const ChannelState& c = player.channels[std::size_t(i)];
    m.channels[std::size_t(i)] = {c.period, c.sample_number, c.effect, c.parameter, c.volume};
  }
  m.playing = place.music.playing;
  // Channel states are already filled in at this point, so they show even in silence; the fields
  // below keep their defaults.
  if (!m.playing) return m;
  m.song = place.step >= k_change_music_step ? 2 : 1;
  m.order = place.music.order;
  m.row = place.music.row;
  m.speed = place.music.speed;
  m.bpm = place.music.bpm;
  m.song_length = player.song_length;
  // The order is checked before it indexes the table. Returning here or at the size check below
  // leaves pattern at -1, which marks the rows as not filled.
  if (player.pattern_memory == 0 || m.order < 0 || m.order >= k_order_entries) return m;
  const uint32_t pattern = player.order_table[std::size_t(m.order)];
  // Uses the player's own channel count, not the clamped one, because this is the spacing of
  // patterns in memory: 4 channels make 64 * 4 * 4 = 1024 bytes.
  const uint32_t pattern_bytes = uint32_t(k_pattern_rows) * 4u * uint32_t(player.channel_count);
  const uint32_t first = pattern * pattern_bytes;
  // The whole pattern has to lie inside the loaded block. With 1024-byte patterns and 4096 bytes
  // loaded, pattern 3 ends exactly at 4096 and passes, while pattern 4 is refused.
  if (first + pattern_bytes > player.pattern_memory_bytes) return m;
  m.pattern = int(pattern);
  const uint32_t base = (uint32_t(player.pattern_memory) << 4) + first;
  for (int row = 0; row < k_pattern_rows; ++row)
    for (int ch = 0; ch < m.channel_count; ++ch) {
      // Cells are stored row by row: with 4 channels, row 2 channel 1 is cell 9, 36 bytes into the
      // pattern.
      const uint32_t at = base + uint32_t(row * player.channel_count + ch) * 4u;
      std::array<uint8_t, 4> bytes{};
      for (uint32_t b = 0; b < 4; ++b) bytes[b] = memory.read_linear(at + b);
      m.rows[std::size_t(row)][std::size_t(ch)] = music_cell(bytes);
    }
  return m;
}

InspectorVoices gather_voices(const Gf1* gf1, const Player& player) {
  InspectorVoices v;
  if (!gf1) return v;
  v.card = true;
  v.rate_hz = gf1->output_rate_hz();
  v.active_voices = gf1->active_voices();
  v.chip_sample = gf1->samples_rendered();
  const int count = std::min<int>(player.channel_count, k_max_channels);
  for (int i = 0; i < count; ++i) {
    const Gf1Voice& r = gf1->voice(i);
    const ChannelState& c = player.channels[std::size_t(i)];
    InspectorVoice out;
    out.frequency = r.frequency;
    // Adding 512 rounds to the nearest instead of down. The product needs 64 bits: at a rate of
    // 44100 a frequency of 65535 gives about 2.9 billion, too much for a 32-bit int.
    out.frequency_hz = int((int64_t(r.frequency) * v.rate_hz + 512) / 1024);
    out.volume = r.volume;
    // 0x800 gives 0, 0xC00 gives 1024 * 1000 / 2047 = 500 and 4095 gives 1000. Quieter volumes
    // come out negative and are clamped to 0.
    out.meter_permille = std::clamp((int(r.volume) - k_meter_floor) * 1000 / k_meter_span, 0, 1000);
    out.pan = r.pan;
    out.control = r.control;
    // The low 9 bits of a position are the fraction of a byte, so 0x2400 is byte 18; the mask
    // keeps the address within DRAM.
    out.address = (r.position >> 9) & k_gf1_dram_mask;
    out.sample_start = c.dram_start;
    // Subtracted as signed 64-bit values, so a voice standing before its sample's start shows a
    // negative offset instead of a huge one.
    out.offset = int64_t(out.address) - int64_t(c.dram_start);
    // Sample numbers count from 1, hence the - 1 in the index; 0 or a number past the last sample
    // leaves the length at 0.
    if (c.sample_number >= 1 && c.sample_number <= player.sample_count)
      out.length = player.samples[std::size_t(c.sample_number - 1)].length;
    out.loop_start = int64_t((r.loop_start >> 9) & k_gf1_dram_mask) - int64_t(c.dram_start);
    out.end = int64_t((r.end >> 9) & k_gf1_dram_mask) - int64_t(c.dram_start);
    out.looping = (r.control & gf1_bits::k_loop) != 0;
    out.playing = r.playing();
    v.voices.push_back(out);
  }
  return v;
}

// The name is kept as a view, not copied, so callers pass string literals, which outlive the
// state.
void add(std::vector<StepValue>& values, std::string_view name, int64_t value) {
  values.push_back({name, value});
}

// A few of the step's own values, the ones that explain what is seen.
std::vector<StepValue> gather_step_values(const Program& program, int step) {
  std::vector<StepValue> values;
  if (!program.show) return values;
  const ShowState& s = *program.show;
  const GroupState& g = s.group;
  switch (step) {
    case 2:
      add(values, "frames_drawn", s.title.frames_drawn);
      break;
    case 3:
      add(values, "frame_counter", g.frame_counter);
      break;
    case 4:
      add(values, "picture", g.sequence_counter);
      break;
    case 5:
      add(values, "frame_counter", g.frame_counter);
      add(values, "drift_phase_x", s.sine_worms.drift_phase_x);
      add(values, "drift_phase_y", s.sine_worms.drift_phase_y);
      break;
    case 6:
      add(values, "zoom_factor", s.captioned_pictures.zoom.zoom_factor);
      add(values, "zoom_step", s.captioned_pictures.zoom.zoom_step);
      // Told from the caption: the first caption means picture 1, anything else is reported as 2.
      add(values, "picture", s.captioned_pictures.caption_text == k_captioned_first_caption ? 1 : 2);
      add(values, "loop_frames_shown", s.captioned_pictures.loop_frames_shown);
      break;
    case 7:
      add(values, "grey_frame", g.sequence_counter);
      break;
    case 8:
      add(values, "zoom_factor", s.polygon_logo.zoom.zoom_factor);
      add(values, "logo_angle", s.polygon_logo.logo_angle);
      add(values, "logo_zoom", s.polygon_logo.logo_zoom);
      add(values, "frames_drawn", s.polygon_logo.frames_drawn);
      break;
    case 9:
      add(values, "sky_frames", s.sky.sky_frames);
      add(values, "sky_scroll", s.sky.sky_scroll);
      add(values, "ending_counter", g.frame_counter);
      break;
    case 11:
      add(values, "frame_counter", g.frame_counter);
      add(values, "tunnel_depth", s.tunnel.tunnel_depth);
      add(values, "tunnel_spin", s.tunnel.tunnel_spin);
      break;
    case 12:
      add(values, "frame_counter", g.frame_counter);
      add(values, "warp_u_phase_base", s.texture_band.warp_u_phase_base);
      add(values, "wobble_base", s.texture_band.wobble_base);
      break;
    case 13:
      add(values, "pages_shown", s.credits.pages_shown);
      break;
    default:
      break;
  }
  // Comes after the switch, so page_toggle is the last value of the steps that have it.
  if (uses_page_toggle(step)) add(values, "page_toggle", g.page_toggle);
  return values;
}

}  // namespace

// Bytes 01 AC 1A 0F give period 0x1AC (428), sample 0x00 | 0x1 = 1, effect 0xA and parameter 0x0F.
// The sample's high nibble stays in place in the first byte, while its low nibble is shifted down
// from the third.
MusicCell music_cell(const std::array<uint8_t, 4>& bytes) {
  return {uint16_t((bytes[0] & 0x0F) << 8 | bytes[1]), uint8_t((bytes[0] & 0xF0) | bytes[2] >> 4),
          uint8_t(bytes[2] & 0x0F), bytes[3]};
}

// Tries every note and keeps the smallest difference; the strict comparison leaves a tie with the
// earlier, lower note. A period outside the table still gets a name: 1000 becomes C-1 and 50
// becomes B-3.
std::string_view note_name(uint16_t period) {
  if (period == 0) return "---";
  std::size_t nearest = 0;
  for (std::size_t n = 1; n < k_note_names.size(); ++n)
    if (std::abs(int(period_table[0][n]) - int(period)) <
        std::abs(int(period_table[0][nearest]) - int(period)))
      nearest = n;
  return k_note_names[nearest];
}

std::string cell_text(const MusicCell& cell) {
  char text[16];
  // The precision stops after three characters, so the view needs no terminating zero. The text is
  // ten characters long at most and fits the buffer.
  std::snprintf(text, sizeof text, "%.3s %02X %X%02X", note_name(cell.period).data(), unsigned(cell.sample),
                unsigned(cell.effect & 0x0F), unsigned(cell.parameter));
  return text;
}

uint8_t input_status_1_at(int64_t now_ns) {
  // Vga::read8's rule for port 0x3DA, without the read's flip-flop reset.
  const int64_t line = Vga::line_at(now_ns);
  const int64_t in_frame = line % Vga::k_lines_per_frame;
  // A line lasts k_line_ns_num / k_line_ns_den nanoseconds, so this is the elapsed share of the
  // line scaled to dots. Multiplying before the one division keeps the fraction that integer
  // division would drop.
  const int64_t dot =
      (now_ns - Vga::line_start_ns(line)) * Vga::k_line_ns_den * Vga::k_dots_per_line / Vga::k_line_ns_num;
  uint8_t status = 0;
  if (in_frame >= Vga::k_retrace_first_line && in_frame < Vga::k_retrace_end_line) status |= 0x08;
  // Lines past the displayed ones are blanked for their full width; on a displayed line only the
  // dots past the displayed width are.
  if (in_frame >= Vga::k_displayed_lines || dot >= Vga::k_displayed_dots) status |= 0x01;
  return status;
}

InspectorState inspect(const Machine& machine, const Program& program, const InspectorPlace& place) {
  InspectorState state;
  state.frame = place.frame;
  state.step = place.step;
  // A step outside the named range, such as 0 before startup, leaves the name empty.
  if (place.step >= k_startup_step && place.step <= k_last_step) state.step_name = show_step_name(place.step);
  state.step_first_frame = place.step_first_frame;
  state.vga = gather_vga(machine.vga(), machine.now_ns());
  state.dac = machine.vga().dac();
  state.pages = gather_pages(state.vga, program, place.step);
  state.music = gather_music(machine.memory(), program.player, place);
  state.voices = gather_voices(machine.gf1(), program.player);
  state.step_values = gather_step_values(program, place.step);
  return state;
}

// Asks the session for the step, its first frame and the music position together, so all three
// describe the same moment.
InspectorState inspect(Session& session, uint64_t frame) {
  const Session& s = session;
  const InspectorPlace place{.frame = frame,
                             .step = s.current_step(),
                             .step_first_frame = s.step_first_frame(s.current_step()),
                             .music = s.music_position()};
  return inspect(std::as_const(session.machine()), std::as_const(session.program()), place);
}

}  // namespace zorvante
