// The inspector: its JSON says what the show does at known frames (the sky's white flash on the first song's
// cue, the page on screen, the tunnel turning frame by frame), its picture holds the frame and video memory
// where the layout says, every key it writes is documented, and a run with it at every frame shows and plays
// exactly what the run without it does.
#include "session/inspector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "session/inspector_font.h"
#include "session/inspector_view.h"
#include "session/session.h"
#include "tests/support/test_data_file.h"

namespace zorvante {
namespace {

// A JSON value, parsed strictly enough to catch a missing comma or an unclosed bracket.
struct Json {
  enum class Kind : uint8_t { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::string text;               // a string's value, or a number as written
  std::vector<Json> items;        // an array's elements, or an object's values
  std::vector<std::string> keys;  // an object's keys, in order

  const Json& operator[](std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return items[i];
    ADD_FAILURE() << "no key " << key;
    static const Json none;
    return none;
  }
  const Json& operator[](std::size_t i) const { return items.at(i); }
  int64_t integer() const {
    EXPECT_EQ(kind, Kind::number);
    EXPECT_EQ(text.find_first_not_of("-0123456789"), std::string::npos) << text << " is not an integer";
    return std::stoll(text);
  }
  bool is_null() const { return kind == Kind::null; }
};

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text) {}
  Json parse() {
    Json v = value();
    space();
    if (at_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + " at byte " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_]))) ++at_;
  }
  void expect(char c) {
    space();
    if (at_ >= s_.size() || s_[at_] != c) fail(std::string("expected ") + c);
    ++at_;
  }
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      if (s_[at_] == '\\') ++at_;
      out += s_[at_++];
    }
    expect('"');
    return out;
  }
  Json value() {
    space();
    Json v;
    if (at_ >= s_.size()) fail("end of text");
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::object;
      if (take('}')) return v;
      do {
        v.keys.push_back(string());
        expect(':');
        v.items.push_back(value());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::array;
      if (take(']')) return v;
      do v.items.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string();
    } else if (s_.substr(at_, 4) == "true" || s_.substr(at_, 5) == "false") {
      v.kind = Json::Kind::boolean;
      v.boolean = c == 't';
      at_ += v.boolean ? 4 : 5;
    } else if (s_.substr(at_, 4) == "null") {
      at_ += 4;
    } else {
      const std::size_t start = at_;
      while (at_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-' || s_[at_] == '.'))
        ++at_;
      if (at_ == start) fail("not a value");
      v.kind = Json::Kind::number;
      v.text = std::string(s_.substr(start, at_ - start));
    }
    return v;
  }
  std::string_view s_;
  std::size_t at_ = 0;
};

Json parse_json(const std::string& text) {
  return JsonParser(text).parse();
}

SessionConfig config_for(uint16_t key) {
  return SessionConfig{.data = testing::real_data_file(), .sound_key = key};
}

// The JSON at every shown frame of step `step` (and the frame after it), and the frames' pictures.
struct StepFrames {
  std::map<uint64_t, Json> json;
  std::map<uint64_t, std::shared_ptr<const VgaFrame>> frames;
};

StepFrames record_step(uint16_t key, int step) {
  Session session(config_for(key));
  StepFrames out;
  session.set_on_shown([&](uint64_t n, const VgaFrame& frame) {
    if (session.current_step() != step) return;
    out.json[n] = parse_json(state_json(inspect(session, n)));
    out.frames[n] = std::make_shared<const VgaFrame>(frame);
  });
  EXPECT_EQ(session.run(), 0);
  return out;
}

TEST(InspectorCells, PatternCellsReadAsATrackerPrintsThem) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{0x01, 0xAC, 0x1A, 0x0F}, "C-2 01 A0F"},  // period 428, sample 1, volume slide 0F
      {{0x00, 0x00, 0x00, 0x00}, "--- 00 000"},  // an empty cell
      {{0x13, 0x58, 0xF0, 0x00}, "C-1 1F 000"},  // period 856, the lowest note; sample 31 from both nibbles
      {{0x00, 0x71, 0x2C, 0x20}, "B-3 02 C20"},  // period 113, the highest note; set volume 0x20
      {{0x03, 0x52, 0x00, 0x00}, "C-1 00 000"},  // 850, finetune +1 of C-1: the nearest note
      {{0x03, 0x8B, 0x00, 0x00}, "C-1 00 000"},  // 907, finetune -8 of C-1, beyond the table
      {{0x00, 0x6C, 0x00, 0x00}, "B-3 00 000"},  // 108, finetune +7 of B-3, beyond the table
      {{0x00, 0xF0, 0x4D, 0x01}, "A#2 04 D01"},  // 240, a sharp; a pattern break
  };
  for (const Case& c : cases) EXPECT_EQ(cell_text(music_cell(c.bytes)), c.text);
  EXPECT_EQ(music_cell({0x13, 0x58, 0xF0, 0x00}).sample, 0x1F);
  EXPECT_EQ(music_cell({0x13, 0x58, 0xF0, 0x00}).period, 856);
}

// The beam's state is computed, never read from the port: it must say what a read of input status 1 would.
TEST(InspectorVga, TheBeamStateIsWhatInputStatus1WouldReturn) {
  Vga vga;
  std::vector<int64_t> times;
  for (const int64_t line : {int64_t(0), int64_t(399), int64_t(400), int64_t(411), int64_t(412), int64_t(413),
                             int64_t(414), int64_t(448), int64_t(449), int64_t(449 * 70 + 412)}) {
    const int64_t start = Vga::line_start_ns(line);
    for (const int64_t d : {int64_t(-1), int64_t(0), int64_t(1), int64_t(25'400), int64_t(25'430)})
      if (start + d >= 0) times.push_back(start + d);
  }
  int retraces = 0, blanks = 0;
  for (const int64_t t : times) {
    const uint8_t status = input_status_1_at(t);
    EXPECT_EQ(status, vga.read8(Vga::k_input_status_1, t)) << "at " << t << " ns";
    retraces += (status & 0x08) != 0;
    blanks += (status & 0x01) != 0;
  }
  EXPECT_GT(retraces, 0);
  EXPECT_GT(blanks, retraces);
}

TEST(InspectorFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::set<InspectorGlyph> seen;
  for (char c = k_inspector_first_char; c <= k_inspector_last_char; ++c) {
    const InspectorGlyph& g = inspector_glyph(c);
    const bool inked = std::any_of(g.begin(), g.end(), [](uint8_t row) { return row != 0; });
    EXPECT_EQ(inked, c != ' ') << "'" << c << "'";
    for (const uint8_t row : g) EXPECT_EQ(row & ~0x1F, 0) << "'" << c << "' is five dots wide";
    EXPECT_TRUE(seen.insert(g).second) << "'" << c << "' looks like another character";
  }
  EXPECT_EQ(&inspector_glyph('\n'), &inspector_glyph('?'));
}

// The sky ends when the first song starts row 12 of its last order entry: two frames after the music gets
// there the screen is white for one frame, then the caption's colours come back.
TEST(InspectorRun, TheSkyFlashesWhiteOnceTwoFramesAfterTheFirstSongsCue) {
  const StepFrames sky = record_step(testing::k_key_space, 9);
  ASSERT_FALSE(sky.json.empty());
  std::vector<uint64_t> white;
  for (const auto& [n, j] : sky.json) {
    const Json& dac = j["dac"];
    ASSERT_EQ(dac.items.size(), 768u);
    if (std::all_of(dac.items.begin(), dac.items.end(), [](const Json& v) { return v.integer() == 63; }))
      white.push_back(n);
  }
  ASSERT_EQ(white.size(), 1u) << "one white frame";
  const uint64_t w = white[0];
  const auto cued = [&](uint64_t n) {
    const Json& music = sky.json.at(n)["music"];
    return music["order"].integer() == 7 && music["row"].integer() >= 12;
  };
  const Json& at = sky.json.at(w);
  EXPECT_TRUE(at["music"]["playing"].boolean);
  EXPECT_EQ(at["music"]["song"].integer(), 1);
  EXPECT_EQ(at["music"]["song_length"].integer(), 8) << "the cue is in the last of its 8 entries";
  EXPECT_FALSE(cued(w - 3)) << "three frames before, the cue has not come";
  EXPECT_TRUE(cued(w - 1)) << "one frame before, it has";
  EXPECT_EQ(at["step"]["values"]["ending_counter"].integer(), 312);
  EXPECT_EQ(at["step"]["name"].text, "sky");
  EXPECT_EQ(at["step"]["frame_in_step"].integer(),
            int64_t(w - uint64_t(at["step"]["first_frame"].integer())));
  // The frame on screen is white; the next has colours again.
  const VgaFrame& frame = *sky.frames.at(w);
  EXPECT_TRUE(std::all_of(frame.dac.begin(), frame.dac.end(), [](uint8_t v) { return v == 63; }));
  const Json& after = sky.json.at(w + 1)["dac"];
  EXPECT_TRUE(
      std::any_of(after.items.begin(), after.items.end(), [](const Json& v) { return v.integer() != 63; }));
}

// The start address the JSON gives is the page the frame came from: the frame's rows are that page's bytes,
// and the steps that flip pages draw into the other one.
TEST(InspectorRun, TheStartAddressNamesThePageOnScreen) {
  Session session(config_for(testing::k_key_return));
  int checked = 0, flipping = 0;
  std::set<int64_t> shown_pages;
  session.set_on_shown([&](uint64_t n, const VgaFrame& frame) {
    const Json j = parse_json(state_json(inspect(session, n)));
    const Json& vga = j["vga"];
    const Json& pages = j["pages"];
    ASSERT_EQ(pages["shown"].integer(), vga["start_address"].integer());
    ASSERT_FALSE(j["music"]["playing"].boolean) << "silent mode";
    ASSERT_EQ(j["music"]["song"].integer(), 0);
    // The effects group flips its pages every frame from its first flip on, but for the sweep, which draws
    // once onto the page shown.
    if (pages["drawn_by"].text == "page_toggle" && j["step"]["name"].text != "sweep" &&
        j["step"]["frame_in_step"].integer() > 0) {
      ++flipping;
      EXPECT_FALSE(pages["shown_page"].is_null()) << "frame " << n;
      EXPECT_NE(pages["drawn"].integer(), pages["shown"].integer())
          << "frame " << n << " step " << j["step"]["name"].text << " +"
          << j["step"]["frame_in_step"].integer();
      shown_pages.insert(pages["shown_page"].integer());
    }
    if (n % 5 != 0 || !frame.graphics || frame.blank || vga["max_scan_line"].integer() != 1 ||
        vga["double_scan"].boolean)
      return;
    const auto start = uint32_t(vga["start_address"].integer());
    const Vga& v = std::as_const(session.machine()).vga();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(frame.pixels[std::size_t(2 * y * 320 + x)],
                  v.plane_byte(x % 4, uint16_t(start + uint32_t(80 * y + x / 4))))
            << "frame " << n << " pixel " << x << "," << y;
    ++checked;
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_GT(checked, 1000);
  EXPECT_GT(flipping, 2000);
  EXPECT_EQ(shown_pages, (std::set<int64_t>{0, 1}));
}

// The tunnel's own values move once a shown frame, as its loop moves them: the inspector sees each frame's
// state, not one a frame late or early.
TEST(InspectorRun, TheTunnelTurnsOneStepEachShownFrame) {
  const StepFrames tunnel = record_step(testing::k_key_space, 11);
  int steps = 0;
  for (auto it = tunnel.json.begin(); std::next(it) != tunnel.json.end(); ++it) {
    const auto next = std::next(it);
    if (next->first != it->first + 1) continue;
    const Json& a = it->second["step"]["values"];
    const Json& b = next->second["step"]["values"];
    const int64_t frames = b["frame_counter"].integer() - a["frame_counter"].integer();
    if (frames != 1 || a["frame_counter"].integer() == 0) continue;  // the fades and the phase change
    ++steps;
    const int64_t spin = (b["tunnel_spin"].integer() - a["tunnel_spin"].integer() + 256) % 256;
    EXPECT_TRUE(spin == 2 || spin == 1) << "frame " << next->first;
    EXPECT_EQ((a["tunnel_depth"].integer() - b["tunnel_depth"].integer() + 65536) % 65536, 2561);
    EXPECT_NE(a["page_toggle"].integer() & 1, b["page_toggle"].integer() & 1) << "a page flip a frame";
  }
  EXPECT_GT(steps, 200) << "both phases, 199 and 49 frame steps";
}

uint32_t rgba(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bytes[4] = {r, g, b, 255};
  uint32_t pixel;
  std::memcpy(&pixel, bytes, 4);
  return pixel;
}
uint32_t dac_colour(const std::array<uint8_t, 768>& dac, int entry) {
  const auto c = [&](int k) { return uint8_t((dac[std::size_t(3 * entry + k)] * 255 + 31) / 63); };
  return rgba(c(0), c(1), c(2));
}

// At frames of the sky (colours, the white flash) and of the title: the frame's picture at 2x1 dots where the
// layout puts it, the DAC's cells, video memory by address and plane, and the hover lines.
TEST(InspectorView, TheFrameTheDacAndVideoMemoryLieWhereTheLayoutSays) {
  namespace layout = inspector_layout;
  Session session(config_for(testing::k_key_space));
  RgbaImage image;
  int drawn = 0, whites = 0;
  session.set_on_shown([&](uint64_t n, const VgaFrame& frame) {
    const bool white = std::all_of(frame.dac.begin(), frame.dac.end(), [](uint8_t v) { return v == 63; });
    if (!(n == 400 || (session.current_step() == 9 && (n % 97 == 0 || white)))) return;
    whites += white;
    const InspectorState state = inspect(session, n);
    const Machine& m = std::as_const(session.machine());
    draw_inspector(state, frame, m, image);
    ASSERT_EQ(image.width, layout::k_width);
    ASSERT_EQ(image.height, layout::k_height);
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width * image.height));
    const auto at = [&](int x, int y) { return image.pixels[std::size_t(y * image.width + x)]; };
    ASSERT_TRUE(frame.has_picture);
    for (int y = 0; y < VgaFrame::k_scanlines; ++y)
      for (int x = 0; x < VgaFrame::k_width; ++x) {
        const uint32_t want = dac_colour(frame.dac, frame.pixels[std::size_t(y * VgaFrame::k_width + x)]);
        for (int sx = 0; sx < layout::k_picture_scale_x; ++sx)
          ASSERT_EQ(at(layout::k_picture.x + 2 * x + sx, layout::k_picture.y + y), want)
              << "frame " << n << " pixel " << x << "," << y;
      }
    for (int entry = 0; entry < 256; ++entry) {
      const int x = layout::k_dac.x + entry % 16 * layout::k_dac_cell_pitch + 6;
      const int y = layout::k_dac.y + entry / 16 * layout::k_dac_cell_pitch + 6;
      ASSERT_EQ(at(x, y), dac_colour(state.dac, entry)) << "entry " << entry;
      ASSERT_EQ(inspector_dac_entry_at(x, y), entry);
    }
    // The gap between two cells is no entry's.
    EXPECT_EQ(inspector_dac_entry_at(layout::k_dac.x + layout::k_dac_cell_size, layout::k_dac.y),
              std::nullopt);
    const std::optional<InspectorHover> hover =
        inspector_hover(state, frame, m, layout::k_dac.x + 5 * 14 + 1, layout::k_dac.y + 2 * 14 + 1);
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->entry, 37);
    EXPECT_EQ(hover->text, "entry 37: " + std::to_string(state.dac[111]) + " " +
                               std::to_string(state.dac[112]) + " " + std::to_string(state.dac[113]));
    // Addresses 0x3E80 + 80 r + c of page 1 and 0xBEA0 + ... of the last column, plane by plane.
    for (const auto& region : layout::k_video_memory)
      for (const uint32_t address :
           {region.first_address, region.first_address + 80 * 7 + 13, region.end_address - 1}) {
        const uint32_t rel = address - region.first_address;
        for (int plane = 0; plane < 4; ++plane) {
          const int x = region.rect.x + int(rel % 80) * 4 + plane, y = region.rect.y + int(rel / 80);
          const uint8_t entry = m.vga().plane_byte(plane, uint16_t(address));
          ASSERT_EQ(at(x, y), dac_colour(state.dac, entry)) << "address " << address << " plane " << plane;
          const std::optional<InspectorHover> h = inspector_hover(state, frame, m, x, y);
          ASSERT_TRUE(h);
          EXPECT_EQ(h->entry, entry);
          char head[40];
          std::snprintf(head, sizeof head, "video memory 0x%04X plane %d ", address, plane);
          EXPECT_EQ(h->text.rfind(head, 0), 0u) << h->text;
        }
      }
    const std::optional<InspectorHover> pixel =
        inspector_hover(state, frame, m, layout::k_picture.x + 2 * 100 + 1, layout::k_picture.y + 51);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->entry, frame.pixels[51 * 320 + 100]);
    EXPECT_EQ(pixel->text.rfind("frame 100,51 entry ", 0), 0u) << pixel->text;
    ++drawn;
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_GE(drawn, 5);
  EXPECT_EQ(whites, 1);
}

// Every key of the JSON, as a path ("music.channels[].note"), over frames of every step.
void collect_paths(const Json& v, const std::string& path, std::set<std::string>& out) {
  if (v.kind == Json::Kind::object) {
    if (v.keys.empty()) out.insert(path);  // step.values of a step without any
    for (std::size_t k = 0; k < v.keys.size(); ++k)
      collect_paths(v.items[k], path.empty() ? v.keys[k] : path + "." + v.keys[k], out);
  } else if (v.kind == Json::Kind::array && !v.items.empty() && v.items[0].kind == Json::Kind::object) {
    for (const Json& item : v.items) collect_paths(item, path + "[]", out);
  } else {
    out.insert(path);
  }
}

TEST(InspectorJson, EveryKeyIsDocumentedAndEveryDocumentedKeyIsWritten) {
  std::ifstream doc_file(ZORVANTE_INSPECTOR_JSON_DOC);
  ASSERT_TRUE(doc_file) << ZORVANTE_INSPECTOR_JSON_DOC;
  std::set<std::string> documented;
  for (std::string line; std::getline(doc_file, line);)
    if (line.rfind("| `", 0) == 0) documented.insert(line.substr(3, line.find('`', 3) - 3));
  ASSERT_GT(documented.size(), 50u);

  Session session(config_for(testing::k_key_space));
  std::set<std::string> written;
  std::set<int> steps;
  std::string first, again;
  session.set_on_shown([&](uint64_t n, const VgaFrame&) {
    // A frame of each step, 30 into it (the startup has only its first).
    const int step = session.current_step();
    const std::optional<uint64_t> start = session.step_first_frame(step);
    if (steps.count(step) || !start || n < *start + (step == k_startup_step ? 0 : 30)) return;
    const InspectorState state = inspect(session, n);
    const std::string text = state_json(state);
    if (first.empty()) {
      first = text;
      again = state_json(inspect(session, n));
    }
    ASSERT_EQ(text.back(), '\n');
    const Json j = parse_json(text);
    collect_paths(j, "", written);
    steps.insert(step);
    // The first song plays from the title to the sky, the second after the change of music.
    if (step >= 2) {
      EXPECT_TRUE(j["music"]["playing"].boolean) << "step " << step;
      EXPECT_EQ(j["music"]["song"].integer(), step > k_change_music_step ? 2 : 1) << "step " << step;
    }
  });
  EXPECT_EQ(session.run(), 0);
  EXPECT_EQ(first, again) << "the same state, the same bytes";
  EXPECT_EQ(steps.size(), 12u) << "every step with frames of its own";
  for (const std::string& key : written) EXPECT_TRUE(documented.count(key)) << key << " is not documented";
  for (const std::string& key : documented) EXPECT_TRUE(written.count(key)) << key << " is never written";
}

// A run with the inspector gathered, written and drawn at every shown frame against the run without it.
struct Track {
  std::vector<uint64_t> hashes;
  std::vector<int16_t> samples;
  int status = -1;
};

Track run(SessionConfig config, bool inspected) {
  config.keep_frame_hashes = true;
  Session session(config);
  Track t;
  session.add_sound_sink([&](std::span<const int16_t> stereo, int) {
    t.samples.insert(t.samples.end(), stereo.begin(), stereo.end());
  });
  RgbaImage image;
  std::size_t json_bytes = 0;
  if (inspected)
    session.set_on_shown([&](uint64_t n, const VgaFrame& frame) {
      const InspectorState state = inspect(session, n);
      json_bytes += state_json(state).size();
      draw_inspector(state, frame, std::as_const(session.machine()), image);
    });
  t.status = session.run();
  t.hashes = session.frame_hashes();
  if (inspected) {
    EXPECT_GT(json_bytes, t.hashes.size() * 1000);
  }
  return t;
}

void expect_same_run(const SessionConfig& config) {
  const Track plain = run(config, false);
  const Track inspected = run(config, true);
  EXPECT_EQ(inspected.status, plain.status);
  ASSERT_GT(plain.hashes.size(), 100u);
  ASSERT_EQ(inspected.hashes.size(), plain.hashes.size());
  for (std::size_t i = 0; i < plain.hashes.size(); ++i)
    ASSERT_EQ(inspected.hashes[i], plain.hashes[i]) << "frame " << i;
  ASSERT_EQ(inspected.samples.size(), plain.samples.size());
  EXPECT_TRUE(inspected.samples == plain.samples);
}

TEST(InspectorRun, AWholeSilentRunWithTheInspectorAtEveryFrameShowsTheSameFrames) {
  expect_same_run(config_for(testing::k_key_return));
}

TEST(InspectorRun, ASoundRunWithTheInspectorAtEveryFramePlaysTheSameSamples) {
  SessionConfig config = config_for(testing::k_key_space);
  config.esc_at_frame = 900;  // into the worms, past three steps with music
  expect_same_run(config);
}

}  // namespace
}  // namespace zorvante
