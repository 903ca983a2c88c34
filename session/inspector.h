#pragma once
// The inspector: the inside of the running show at one shown frame, for every front end (the window, the page
// and the headless --inspect-at and --state-at captures). It is gathered through const accessors alone: it
// never advances time, never schedules an event and never writes a register, so a run with the inspector
// open at every frame shows and plays exactly what the run without it does. `state_json` writes it as JSON
// (docs/inspector-json.md); `draw_inspector` (inspector_view.h) draws it as a picture.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "player/player.h"
#include "program/program.h"
#include "session/session.h"

namespace zorvante {

// The VGA registers that decide what the screen shows, and where the beam is.
struct InspectorVga {
  uint16_t start_address = 0;   // CRTC 0x0C/0x0D: the displayed page's first byte in the planes
  uint16_t line_compare = 0;    // CRTC 0x18 with bit 8 from 0x07 bit 4 and bit 9 from 0x09 bit 6
  uint8_t max_scan_line = 0;    // CRTC 0x09 bits 0-4: each row shown max_scan_line + 1 times
  bool double_scan = false;     // CRTC 0x09 bit 7
  uint8_t row_offset = 0;       // CRTC 0x13: the row pitch in words (40: 80 bytes)
  uint8_t pel_panning = 0;      // attribute 0x13
  uint8_t map_mask = 0;         // sequencer 2: the planes a CPU write reaches
  uint8_t memory_mode = 0;      // sequencer 4 (bit 3 chain-4)
  uint8_t read_map_select = 0;  // graphics 4: the plane a CPU read returns
  bool graphics_mode = false;   // graphics 6 bit 0
  bool display_on = false;      // the attribute controller's palette address source: off shows black
  // Where the beam is at the machine's now, as input status 1 would say (computed, never read from the
  // port: a read costs time and flips the attribute flip-flop).
  int scanline = 0;               // 0..448 within the refresh; 0..399 are displayed
  bool vertical_retrace = false;  // input status 1 bit 3
  bool display_blanked = false;   // input status 1 bit 0: outside the displayed lines and dots
  uint8_t input_status_1 = 0;
};

// Where in the 256 KB of video memory the show's two Mode X pages lie: byte offsets into each plane.
inline constexpr uint16_t k_inspector_page_offsets[2] = {0x0000, 0x3E80};
// How the step on screen picks the page it draws into.
enum class DrawnPageSource : uint8_t {
  draw_seg,     // the globals block's draw_seg (startup, title, captioned pictures, logo, credits)
  page_toggle,  // the effects group's page_toggle (never draw_seg)
};

struct InspectorPages {
  uint16_t shown = 0;  // the CRTC start address
  uint16_t drawn = 0;  // the offset of the segment the step draws into: (segment - 0xA000) * 16
  uint16_t drawn_segment = 0xA000;
  DrawnPageSource drawn_source = DrawnPageSource::draw_seg;
};

// A pattern cell as the MOD layout stores it: sample high nibble and period in the first two bytes, sample
// low nibble and effect in the third, the effect's parameter in the fourth.
struct MusicCell {
  uint16_t period = 0;
  uint8_t sample = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};
MusicCell music_cell(const std::array<uint8_t, 4>& bytes);
// The note a period stands for as a tracker names it, octaves 1 to 3 ("C-1" is 856, "B-3" 113): the nearest
// finetune-0 period's note; "---" for 0 (no note).
std::string_view note_name(uint16_t period);
// A cell as a tracker prints it: note, sample in hex, effect and parameter in hex: "C-2 01 A0F", "--- 00
// 000".
std::string cell_text(const MusicCell& cell);

// One module channel's replay state (channel i drives GF1 voice i).
struct InspectorChannel {
  uint16_t period = 0;
  uint8_t sample = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
  uint16_t volume = 0;  // 0..63
};

inline constexpr int k_pattern_rows = 64;

struct InspectorMusic {
  bool playing = false;  // a module plays (not silent mode, between start and stop)
  int song = 0;          // 1 until the change of music (step 10), then 2; 0 in silent mode
  int order = 0;         // the order entry playing (MusicPosition::order)
  int row = -1;          // the row playing (-1 before the first)
  int speed = 0;         // ticks a row
  int bpm = 0;           // as MusicPosition computes it
  int song_length = 0;   // order entries
  int pattern = -1;      // the pattern of the order entry; -1 when no pattern is in memory
  int channel_count = 0;
  // The pattern's rows, cells 0..channel_count-1 of each (when pattern >= 0).
  std::array<std::array<MusicCell, k_max_channels>, k_pattern_rows> rows{};
  std::array<InspectorChannel, k_max_channels> channels{};
};

// One GF1 voice, as the chip held it at its last catch-up (chip_sample below): the voice registers move only
// while the chip renders, and it renders up to now at every port access, so this lags the machine's now by
// at most the time since the player's last access (under one timer tick).
struct InspectorVoice {
  uint16_t frequency = 0;     // register 0x01: advance per output sample = frequency / 1024 bytes
  int frequency_hz = 0;       // bytes a second at the chip's output rate: frequency * rate / 1024, rounded
  uint16_t volume = 0;        // 12-bit: EEEE MMMMMMMM
  int meter_permille = 0;     // the volume on a 48 dB meter: 0 at -48 dB (0x800) or below, 1000 at full scale
  uint8_t pan = 0;            // 0 (left) .. 15 (right)
  uint8_t control = 0;        // register 0x00
  uint32_t address = 0;       // position >> 9: the byte the voice is at in DRAM
  uint32_t sample_start = 0;  // the DRAM address of the sample its channel plays
  int64_t offset = 0;         // address - sample_start: bytes into the sample
  uint32_t length = 0;        // the sample's length in bytes (0: none)
  int64_t loop_start = 0;     // loop start and end registers as offsets into the sample
  int64_t end = 0;
  bool looping = false;  // control bit 3
  bool playing = false;  // neither stopped (bit 0) nor told to stop (bit 1)
};

struct InspectorVoices {
  bool card = false;        // a sound card is in the machine
  int rate_hz = 0;          // the chip's output rate
  int active_voices = 0;    // the chip's active voice count (the player sets 20)
  int64_t chip_sample = 0;  // output samples rendered since power-on: the moment the voice registers hold
  // The voices the player drives, 0..channel_count-1 (the others are parked and never started).
  std::vector<InspectorVoice> voices;
};

// A value of the step's own state that explains what the screen shows (the zoom factor, the tunnel depth).
struct StepValue {
  std::string_view name;
  int64_t value = 0;
};

struct InspectorState {
  uint64_t frame = 0;  // the shown frame, numbered in the whole show
  int step = 0;        // 1..13 (0 before startup)
  std::string_view step_name;
  std::optional<uint64_t> step_first_frame;
  InspectorVga vga;
  std::array<uint8_t, 768> dac{};  // the DAC's 6-bit red, green, blue of entries 0..255
  InspectorPages pages;
  InspectorMusic music;
  InspectorVoices voices;
  std::vector<StepValue> step_values;
};

// Where the show is, as the session counts it.
struct InspectorPlace {
  uint64_t frame = 0;
  int step = 0;
  std::optional<uint64_t> step_first_frame;
  MusicPosition music;
};

// Everything the inspector shows, from the machine and the program at `place`. Reads only.
InspectorState inspect(const Machine& machine, const Program& program, const InspectorPlace& place);
// The same for a session at its shown frame `frame` (the number its on_shown was given). Reads only: the
// session is taken as non-const because it hands out its machine and program only so.
InspectorState inspect(Session& session, uint64_t frame);

// The input status 1 bits at `now_ns` (retrace in bit 3, blanking in bit 0), from the VGA's fixed timing.
uint8_t input_status_1_at(int64_t now_ns);

// The state as JSON: stable keys in a fixed order, integers (the voice meters as fixed three-decimal
// numbers), two spaces of indent a level, ending in a newline. The keys are documented in
// docs/inspector-json.md.
std::string state_json(const InspectorState& state);

}  // namespace zorvante
