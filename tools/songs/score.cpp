/*
 * Compiles the text notation into patterns in one pass, line by line and token by token, writing
 * straight into cells that start out empty. The current pattern and channel carry over between
 * lines, and each channel has its own cursor with the next row and the chosen instrument. Any
 * error goes through a helper that adds the current position and throws, so no partial result is
 * returned.
 */
#include "tools/songs/score.h"

#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "tools/songs/synth.h"

namespace zorvante::songs {
namespace {

// The flag separates a missing effect from a written 000, which matters for rests: "-{000}" keeps
// the cell free of the default volume cut.
struct Effect {
  uint8_t effect = 0;
  uint8_t parameter = 0;
  bool present = false;
};

// The row restarts with each pattern, while the instrument stays selected until another @name
// replaces it.
struct ChannelCursor {
  int row = 0;
  const Instrument* instrument = nullptr;
};

class Compiler {
 public:
  Compiler(const ScoreSetup& setup) : setup_(setup), patterns_(std::size_t(setup.pattern_count)) {}

  std::vector<Pattern> run(std::string_view text) {
    std::size_t line_start = 0;
    int line_number = 0;
    // The test is <= so that an empty text or one ending in a newline still yields a last, empty
    // line. The start then moves to size + 1 and the loop ends.
    while (line_start <= text.size()) {
      std::size_t end = text.find('\n', line_start);
      if (end == std::string_view::npos) end = text.size();
      ++line_number;
      line_ = line_number;
      std::string_view line = text.substr(line_start, end - line_start);
      // A comment starts with '#' at the start of a line or after a space ("G#4" is a note).
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line = line.substr(0, i);
          break;
        }
      }
      compile_line(line);
      line_start = end + 1;
    }
    // Checked once the whole text is read, because patterns may come in any order.
    for (int p = 0; p < setup_.pattern_count; ++p) {
      if (!seen_[std::size_t(p)]) fail("pattern " + std::to_string(p) + " is missing");
    }
    return patterns_;
  }

 private:
  // Pattern and channel appear in the message once they are set. Since this never returns, callers
  // can treat the code after a failed check as unreachable; parse_effect relies on that for its
  // digit.
  [[noreturn]] void fail(const std::string& what) const {
    std::ostringstream out;
    out << setup_.song_name << ", line " << line_;
    if (pattern_ >= 0) out << ", pattern " << pattern_;
    if (channel_ >= 0) out << ", channel " << channel_ + 1;
    out << ": " << what;
    throw std::invalid_argument(out.str());
  }

  // The words are views into the score text, so they are valid as long as it is. Dropping '\r'
  // lets files with CRLF line ends compile.
  static std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      std::size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    return words;
  }

  // A line without a "1:" to "4:" prefix continues the current channel. A pattern line clears the
  // channel, so the first notes after it must name one. Naming a channel again in the same pattern
  // resumes at the row where it stopped.
  void compile_line(std::string_view line) {
    auto words = split(line);
    if (words.empty()) return;
    std::size_t first = 0;
    if (words[0] == "pattern") {
      if (words.size() < 2) fail("pattern without a number");
      const int number = std::stoi(std::string(words[1]));
      if (number < 0 || number >= setup_.pattern_count) fail("no pattern " + std::string(words[1]));
      if (seen_[std::size_t(number)]) fail("pattern " + std::string(words[1]) + " given twice");
      seen_[std::size_t(number)] = true;
      pattern_ = number;
      channel_ = -1;
      bar_offset_ = 0;
      // "pattern 7 @12 title": bars begin at row 12, 28, ... (a pattern that starts with the end of a bar).
      if (words.size() >= 3 && words[2].size() > 1 && words[2][0] == '@') {
        bar_offset_ = std::stoi(std::string(words[2].substr(1)));
        if (bar_offset_ < 0 || bar_offset_ > 15) fail("bar offset outside 0..15");
      }
      for (auto& c : cursors_) c.row = 0;
      return;  // the rest of the line is the pattern's title
    }
    if (words[0].size() == 2 && words[0][1] == ':' && words[0][0] >= '1' && words[0][0] <= '4') {
      if (pattern_ < 0) fail("channel line before any pattern");
      channel_ = words[0][0] - '1';
      first = 1;
    } else if (channel_ < 0) {
      fail("expected \"pattern N\" or a channel line \"1:\" .. \"4:\"");
    }
    for (std::size_t w = first; w < words.size(); ++w) compile_token(words[w]);
  }

  // The row is checked before the access, so a token that runs too long fails at its first row
  // past 63 instead of writing outside the pattern.
  Cell& cell_at(int row) {
    if (row >= k_rows) fail("more than 64 rows");
    return patterns_[std::size_t(pattern_)].rows[std::size_t(row)][std::size_t(channel_)];
  }

  // The first digit is the effect and the other two its parameter: "C28" is 0xC28, split into 0xC
  // and 0x28.
  Effect parse_effect(std::string_view text) {
    if (text.size() != 3) fail("effect \"" + std::string(text) + "\" is not three hex digits");
    int value = 0;
    for (char c : text) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        fail("effect \"" + std::string(text) + "\" is not three hex digits");
      value = value * 16 + digit;
    }
    return {uint8_t(value >> 8), uint8_t(value & 0xFF), true};
  }

  // Splits "X*4{C30}[A02]" into the head, the length and the two effects.
  void parse_suffixes(std::string_view token, std::string_view& head, int& length, Effect& first,
                      Effect& rest) {
    // The head ends at the first '*', '{' or '['. The suffixes may follow in any order, and a
    // repeated one replaces the earlier value.
    std::size_t i = 0;
    while (i < token.size() && token[i] != '*' && token[i] != '{' && token[i] != '[') ++i;
    head = token.substr(0, i);
    length = 1;
    while (i < token.size()) {
      const char c = token[i];
      if (c == '*') {
        std::size_t j = i + 1;
        int n = 0;
        while (j < token.size() && token[j] >= '0' && token[j] <= '9') n = n * 10 + (token[j++] - '0');
        if (j == i + 1 || n < 1) fail("bad length in \"" + std::string(token) + "\"");
        length = n;
        i = j;
      } else if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        const std::size_t j = token.find(close, i);
        if (j == std::string_view::npos) fail("unclosed effect in \"" + std::string(token) + "\"");
        (c == '{' ? first : rest) = parse_effect(token.substr(i + 1, j - i - 1));
        i = j + 1;
      } else {
        fail("unexpected \"" + std::string(1, c) + "\" in \"" + std::string(token) + "\"");
      }
    }
  }

  // Returns nullopt instead of failing, because a head that is not a note may still be a rest, a
  // hold or a drum line.
  static std::optional<int> parse_note(std::string_view head) {
    // C4 = MIDI 60; sharps '#', flats 'b'.
    if (head.size() < 2 || head.size() > 3) return std::nullopt;
    static constexpr std::array<int, 7> k_steps = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (head[0] < 'A' || head[0] > 'G') return std::nullopt;
    int pitch = k_steps[std::size_t(head[0] - 'A')];
    std::size_t i = 1;
    if (head.size() == 3) {
      if (head[1] == '#')
        ++pitch;
      else if (head[1] == 'b')
        --pitch;
      else
        return std::nullopt;
      i = 2;
    }
    if (head[i] < '0' || head[i] > '8') return std::nullopt;
    // A#3 gives (3 + 1) * 12 + 10 = 58. Accidentals may cross the octave: Cb4 is 59 and B#4 is 72.
    return (head[i] - '0' + 1) * 12 + pitch;
  }

  const KitHit* kit_hit(char c) const {
    for (const KitHit& hit : setup_.kit)
      if (hit.symbol == c) return &hit;
    return nullptr;
  }

  // A cell holds one effect, so a second one is an error rather than an overwrite. An absent
  // effect leaves the cell as it is.
  void put_effect(Cell& cell, const Effect& e) {
    if (!e.present) return;
    if (cell.effect != 0 || cell.parameter != 0) fail("two effects on one row");
    cell.effect = e.effect;
    cell.parameter = e.parameter;
  }

  // Bar lines and @instrument take no row. Other tokens are split into head and suffixes, then
  // tried as a note, a rest, a hold and finally a drum line, so a head like "C4" is never read as
  // drum symbols.
  void compile_token(std::string_view token) {
    ChannelCursor& cursor = cursors_[std::size_t(channel_)];
    if (token == "|") {
      // Adding 16 keeps the dividend positive, as the offset is at most 15. With offset 12, rows
      // 12, 28, 44 and 60 pass, while row 0 gives 4 and fails.
      if ((cursor.row + 16 - bar_offset_) % 16 != 0)
        fail("bar line at row " + std::to_string(cursor.row) + ", not on a bar");
      return;
    }
    if (token[0] == '@') {
      const std::string_view name = token.substr(1);
      for (const Instrument& ins : setup_.instruments)
        if (ins.name == name) {
          cursor.instrument = &ins;
          return;
        }
      fail("no instrument \"" + std::string(name) + "\"");
    }
    std::string_view head;
    int length = 1;
    Effect first, rest;
    parse_suffixes(token, head, length, first, rest);
    if (head.empty()) fail("empty token \"" + std::string(token) + "\"");

    if (auto midi = parse_note(head)) {
      if (!cursor.instrument) fail("note before any @instrument");
      // The base note lands on index 12, period 428. With base 60 the playable notes are 48..83:
      // 48 is index 0 and 83 is index 35.
      const int index = *midi - cursor.instrument->base_midi + 12;
      if (index < 0 || index > 35)
        fail("note " + std::string(head) + " is outside the range of " + cursor.instrument->name);
      Cell& cell = cell_at(cursor.row);
      cell.sample = uint8_t(cursor.instrument->sample);
      cell.period = uint16_t(note_period(index));
      put_effect(cell, first);
    } else if (head == "-") {
      Cell& cell = cell_at(cursor.row);
      // A rest without its own effect sets the volume to 0 (C00), since an empty cell would let
      // the previous note ring on.
      put_effect(cell, first.present ? first : Effect{0xC, 0, true});
    } else if (head == ".") {
      // A hold writes no sample or period, so the note keeps sounding.
      put_effect(cell_at(cursor.row), first);
    } else {
      // A drum line: one row per character.
      if (length != 1) fail("a drum line takes no length");
      // A '.' here is an empty row, so "K..." fills four rows. The cursor moves with each
      // character, which is why this branch returns before the shared length step.
      for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        Cell& cell = cell_at(cursor.row);
        if (c != '.') {
          const KitHit* hit = kit_hit(c);
          if (!hit) fail("\"" + std::string(head) + "\" is neither a note nor a drum line");
          cell.sample = uint8_t(hit->sample);
          cell.period = uint16_t(note_period(hit->note_index));
          if (hit->effect >= 0) put_effect(cell, {uint8_t(hit->effect), uint8_t(hit->parameter), true});
        }
        // The braces apply to the first row. If that row's kit hit brings its own effect, as a
        // soft kick does, put_effect rejects the pair.
        if (i == 0) put_effect(cell, first);
        ++cursor.row;
      }
      return;
    }
    // The head's row is done, so the bracket effect starts one row later: "C4*4[A02]" puts it on
    // rows 1 to 3 of the note. cell_at is called even without an effect, which bounds the length.
    for (int r = 1; r < length; ++r) put_effect(cell_at(cursor.row + r), rest);
    if (cursor.row + length > k_rows) fail("more than 64 rows");
    cursor.row += length;
  }

  // Held by reference, and the cursors point at its instruments, so the setup must outlive the
  // compiler.
  const ScoreSetup& setup_;
  std::vector<Pattern> patterns_;
  // Indexed by pattern number, so pattern_count must not exceed 128.
  std::array<bool, 128> seen_{};
  std::array<ChannelCursor, k_channels> cursors_{};
  int pattern_ = -1;
  int bar_offset_ = 0;
  int channel_ = -1;
  int line_ = 0;
};

}  // namespace

// Each call gets a fresh compiler, so no cursor or instrument leaks from one score into the next.
std::vector<Pattern> compile_score(std::string_view text, const ScoreSetup& setup) {
  return Compiler(setup).run(text);
}

}  // namespace zorvante::songs
