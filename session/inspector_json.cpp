// The inspector's state as JSON, key by key in a fixed order (docs/inspector-json.md). Everything is an
// integer, a boolean, a string or null but the voice meters, written with exactly three decimals from
// integer per mille, so the same state always gives the same bytes.
#include <string>

#include "session/inspector.h"

namespace zorvante {

namespace {

// Members are written "key": value, separated by commas; objects and arrays open and close on the lines the
// caller chooses.
class JsonWriter {
 public:
  // Public because write_music appends a literal empty array to it and state_json takes the
  // finished string out.
  std::string text;

  // Writes the bracket where the text stands, with no comma or line break, so a nested container
  // needs a call to member first. Setting first_ lets its first element go without a comma.
  void open(char bracket) {
    text += bracket;
    first_ = true;
    ++depth_;
  }
  // The depth drops before the line break, so the bracket lines up with the line that opened it.
  // Clearing first_ marks the closed container as an element of its parent, which is why one flag
  // is enough for all levels.
  void close(char bracket, bool on_own_line) {
    --depth_;
    if (on_own_line) newline();
    text += bracket;
    first_ = false;
  }
  // Starts a member (or an array element when `key` is empty) on a new indented line or on the same one.
  void member(std::string_view key, bool own_line = true) {
    // The comma goes before an element rather than after it, so the last one never leaves a
    // trailing comma.
    if (!first_) text += ',';
    if (own_line)
      newline();
    else if (!first_)
      text += ' ';
    first_ = false;
    // With an empty key only the separator is written, and the caller must write the value next.
    if (!key.empty()) {
      string(key);
      text += ": ";
    }
  }
  // The one-argument forms write a bare value; they rely on member having placed the comma and the
  // key.
  void integer(int64_t value) { text += std::to_string(value); }
  void boolean(bool value) { text += value ? "true" : "false"; }
  void null() { text += "null"; }
  void string(std::string_view value) {
    text += '"';
    for (const char c : value) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  // Digits are written one at a time to keep leading zeros: 45 becomes 0.045 and 1000 becomes
  // 1.000. Expects a value that is not negative, which the clamp in gather_voices ensures.
  void permille(int value) {
    text += std::to_string(value / 1000) + '.';
    const int rest = value % 1000;
    text += char('0' + rest / 100);
    text += char('0' + rest / 10 % 10);
    text += char('0' + rest % 10);
  }

  // Shorthands for a member with a value, on its own line or inline.
  void integer(std::string_view key, int64_t value, bool own_line = true) {
    member(key, own_line);
    integer(value);
  }
  void boolean(std::string_view key, bool value, bool own_line = true) {
    member(key, own_line);
    boolean(value);
  }
  void string(std::string_view key, std::string_view value, bool own_line = true) {
    member(key, own_line);
    string(value);
  }
  template <typename T>
  void optional(std::string_view key, const std::optional<T>& value, bool own_line = true) {
    // The key is written even when there is no value, with null after it, so the set of keys does
    // not depend on the state.
    member(key, own_line);
    if (value)
      integer(int64_t(*value));
    else
      null();
  }

 private:
  void newline() {
    text += '\n';
    text.append(std::size_t(2 * depth_), ' ');
  }
  // True until the open container has its first element.
  bool first_ = true;
  // Containers now open; every open needs its close, or the indentation of all later lines shifts.
  int depth_ = 0;
};

// Only an exact page start counts: 0x3E80 is page 1, while an offset inside a page, such as
// 0x0050, gives no number and ends up as null.
std::optional<int> page_number(uint16_t offset) {
  for (int i = 0; i < 2; ++i)
    if (k_inspector_page_offsets[i] == offset) return i;
  return std::nullopt;
}

void write_step(JsonWriter& w, const InspectorState& s) {
  w.member("step");
  w.open('{');
  w.integer("number", s.step);
  w.string("name", s.step_name);
  w.optional("first_frame", s.step_first_frame);
  std::optional<uint64_t> in_step;
  // The comparison guards an unsigned subtraction, which would wrap to a huge number for a frame
  // before the step's first. Frame 120 of a step that began at 100 gives 20; the first frame
  // itself gives 0.
  if (s.step_first_frame && s.frame >= *s.step_first_frame) in_step = s.frame - *s.step_first_frame;
  w.optional("frame_in_step", in_step);
  w.member("values");
  w.open('{');
  // Value names become keys, all on one line; a step without values gives an empty object.
  for (const StepValue& v : s.step_values) w.integer(v.name, v.value, false);
  w.close('}', false);
  w.close('}', true);
}

void write_vga(JsonWriter& w, const InspectorVga& v) {
  w.member("vga");
  w.open('{');
  w.integer("start_address", v.start_address);
  w.integer("line_compare", v.line_compare);
  w.integer("max_scan_line", v.max_scan_line);
  w.boolean("double_scan", v.double_scan);
  w.integer("row_offset", v.row_offset);
  w.integer("pel_panning", v.pel_panning);
  w.integer("map_mask", v.map_mask);
  w.integer("memory_mode", v.memory_mode);
  w.integer("read_map_select", v.read_map_select);
  w.boolean("graphics_mode", v.graphics_mode);
  w.boolean("display_on", v.display_on);
  w.integer("scanline", v.scanline);
  w.boolean("vertical_retrace", v.vertical_retrace);
  w.boolean("display_blanked", v.display_blanked);
  w.integer("input_status_1", v.input_status_1);
  w.close('}', true);
}

void write_pages(JsonWriter& w, const InspectorPages& p) {
  w.member("pages");
  w.open('{');
  w.integer("shown", p.shown);
  w.optional("shown_page", page_number(p.shown));
  w.integer("drawn", p.drawn);
  w.optional("drawn_page", page_number(p.drawn));
  w.integer("drawn_segment", p.drawn_segment);
  w.string("drawn_by", p.drawn_source == DrawnPageSource::page_toggle ? "page_toggle" : "draw_seg");
  w.close('}', true);
}

void write_dac(JsonWriter& w, const std::array<uint8_t, 768>& dac) {
  w.member("dac");
  w.open('[');
  // Sixteen entries (48 values) a line.
  for (std::size_t i = 0; i < dac.size(); ++i) {
    // Every 48th value starts a new line, so the 768 values take 16 lines.
    w.member("", i % 48 == 0);
    w.integer(dac[i]);
  }
  w.close(']', true);
}

// Writes the array on the current line, so the caller must have started a member. Only the first
// `channels` cells go out, as the rest of the row is unused.
void write_cells(JsonWriter& w, const std::array<MusicCell, k_max_channels>& row, int channels) {
  w.open('[');
  for (int ch = 0; ch < channels; ++ch) {
    w.member("", false);
    w.string(cell_text(row[std::size_t(ch)]));
  }
  w.close(']', false);
}

void write_music(JsonWriter& w, const InspectorMusic& m) {
  w.member("music");
  w.open('{');
  w.boolean("playing", m.playing);
  w.integer("song", m.song);
  w.integer("order", m.order);
  w.integer("row", m.row);
  w.integer("speed", m.speed);
  w.integer("bpm", m.bpm);
  w.integer("song_length", m.song_length);
  w.integer("pattern", m.pattern);
  w.integer("channel_count", m.channel_count);
  w.member("channels");
  w.open('[');
  for (int ch = 0; ch < m.channel_count; ++ch) {
    const InspectorChannel& c = m.channels[std::size_t(ch)];
    w.member("");
    w.open('{');
    w.integer("period", c.period, false);
    w.string("note", note_name(c.period), false);
    w.integer("sample", c.sample, false);
    w.integer("effect", c.effect, false);
    w.integer("parameter", c.parameter, false);
    w.integer("volume", c.volume, false);
    w.close('}', false);
  }
  // Without channels the bracket closes on the same line, so an empty list is written as [].
  w.close(']', m.channel_count > 0);
  // The row is -1 before the first one plays, and without a pattern the rows hold only default
  // cells; in both cases row_cells is an empty array.
  const bool has_row = m.pattern >= 0 && m.row >= 0 && m.row < k_pattern_rows;
  w.member("row_cells");
  if (has_row)
    write_cells(w, m.rows[std::size_t(m.row)], m.channel_count);
  else
    w.text += "[]";
  w.member("pattern_rows");
  w.open('[');
  if (m.pattern >= 0)
    for (const auto& row : m.rows) {
      w.member("");
      write_cells(w, row, m.channel_count);
    }
  // Follows the test above: with a pattern all its rows were written on lines of their own,
  // without one the array is empty.
  w.close(']', m.pattern >= 0);
  w.close('}', true);
}

void write_voices(JsonWriter& w, const InspectorVoices& v) {
  w.member("voices");
  w.open('{');
  w.boolean("card", v.card);
  w.integer("rate_hz", v.rate_hz);
  w.integer("active_voices", v.active_voices);
  w.integer("chip_sample", v.chip_sample);
  w.member("list");
  w.open('[');
  for (std::size_t i = 0; i < v.voices.size(); ++i) {
    const InspectorVoice& x = v.voices[i];
    w.member("");
    w.open('{');
    // The position in the list is the voice number, as gather_voices adds voices from 0 upwards
    // without gaps.
    w.integer("voice", int64_t(i), false);
    w.integer("frequency", x.frequency, false);
    w.integer("frequency_hz", x.frequency_hz, false);
    w.integer("volume", x.volume, false);
    // Written in two steps because the shorthands cover no per mille value.
    w.member("meter", false);
    w.permille(x.meter_permille);
    w.integer("pan", x.pan, false);
    w.integer("control", x.control, false);
    w.integer("address", x.address, false);
    w.integer("sample_start", x.sample_start, false);
    w.integer("offset", x.offset, false);
    w.integer("length", x.length, false);
    w.integer("loop_start", x.loop_start, false);
    w.integer("end", x.end, false);
    w.boolean("looping", x.looping, false);
    w.boolean("playing", x.playing, false);
    w.close('}', false);
  }
  w.close(']', !v.voices.empty());
  w.close('}', true);
}

}  // namespace

// The order of these calls is the order of the keys in the output, so moving one changes the bytes
// for the same state.
std::string state_json(const InspectorState& state) {
  JsonWriter w;
  w.open('{');
  w.integer("frame", int64_t(state.frame));
  write_step(w, state);
  write_vga(w, state.vga);
  write_pages(w, state.pages);
  write_dac(w, state.dac);
  write_music(w, state.music);
  write_voices(w, state.voices);
  w.close('}', true);
  w.text += '\n';
  // A member of a local is not moved on return by itself; the explicit move saves copying the
  // whole text.
  return std::move(w.text);
}

}  // namespace zorvante
