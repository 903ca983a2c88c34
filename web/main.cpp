// The browser page's front end: one Session as the native program drives it, with the page (page.js) as its
// window, keyboard and sound device. The show's own loop runs on the page's thread under Asyncify: once per
// shown frame it may hand the thread back to the browser, and it does whenever the sound (or, silent, the
// wall clock) is far enough ahead, or while the viewer holds the show paused. Everything the page does lives
// behind the page_* calls below; what the page asks of the run (a key, a button, a seek, what the timeline
// and the info line say, a screenshot) comes in through the zorvante_* entries at the end, which the page
// calls only while the loop has handed it the thread.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "program/program.h"
#include "program/program_file.h"
#include "session/controls.h"
#include "session/cp437.h"
#include "session/frame_hash.h"
#include "session/inspector.h"
#include "session/inspector_view.h"
#include "session/picture.h"
#include "session/png.h"
#include "session/session.h"
#include "session/show_step_names.h"
#include "session/start_at.h"
#include "session/timeline.h"

namespace {

// The page's side. Each call lands in the object the page handed to the module as `page`.
EM_JS(void, page_show_text, (const char* utf8, int asking),
      { Module.page.showText(UTF8ToString(utf8), asking); });
EM_ASYNC_JS(int, page_wait_key, (), { return await Module.page.waitKey(); });
// The sound output's rate in Hz for the answer `key` to the question (a BIOS key word), opening the output
// if the answer wants sound and the page can play it; 0 when it plays none. It need not run yet.
EM_JS(int, page_prepare_sound, (int key), { return Module.page.prepareSound(key); });
// Returns the sound's output rate in Hz once it plays, or 0 when the page plays no sound.
EM_ASYNC_JS(int, page_start_sound, (), { return await Module.page.startSound(); });
// Says the run is about to go through the whole show unseen (after its first frame), and lets the page say
// so before the thread is gone for that while.
EM_ASYNC_JS(void, page_preparing, (), { await Module.page.preparing(); });
// pixels: the 320 x 200 picture, row by row (session/picture.h). changed: 0 when the picture and the DAC
// equal the ones of the frame before, which the page then need not copy nor draw again.
EM_JS(void, page_frame,
      (double number, const uint8_t* pixels, const uint8_t* dac, double seconds, int changed),
      { Module.page.frame(number, pixels, dac, seconds, changed); });
EM_JS(void, page_sound, (const float* stereo, int frames), { Module.page.sound(stereo, frames); });
// Bit 0: ESC went down, bit 1: ESC came up, bit 2: the page asks the show to end.
EM_JS(int, page_poll_keys, (), { return Module.page.pollKeys(); });
EM_JS(int, page_should_wait, (double seconds), { return Module.page.shouldWait(seconds) ? 1 : 0; });
EM_ASYNC_JS(void, page_wait, (double seconds), { await Module.page.wait(seconds); });
// The show holds at frame `number` (paused, or scrubbing): the page presents it and returns at the next key,
// button or seek.
EM_ASYNC_JS(void, page_hold, (double number), { await Module.page.hold(number); });
// A seek was taken: the frames and the sound begin anew at frame `first_frame`, at 0 seconds.
EM_JS(void, page_seeked, (double first_frame), { Module.page.seeked(first_frame); });
EM_JS(void, page_ended, (int status, const char* text, const char* hashes),
      { Module.page.ended(status, UTF8ToString(text), UTF8ToString(hashes)); });
EM_JS(void, page_fail, (const char* line), { Module.page.fail(UTF8ToString(line)); });

// The data file as the page fetched it, named so in messages. The page writes its bytes into data_bytes(),
// and the show's DOS opens them by the name the program opens its own file by.
constexpr const char* k_data_path = "zorvante.exe";
constexpr const char* k_dos_data_name = "ZORVANTE.EXE";

std::vector<uint8_t>& data_bytes() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

// The 80x25 text screen as UTF-8 lines (code page 437), without the empty rows below the last printed one.
std::string screen_text(const zorvante::TextConsole& console) {
  std::string text;
  for (const char c : console.text())
    text += c == '\n' ? std::string("\n") : zorvante::cp437_to_utf8(uint8_t(c));
  return text;
}

std::string hashes_text(const std::vector<uint64_t>& hashes) {
  std::string text;
  text.reserve(hashes.size() * 17);
  for (const uint64_t h : hashes) text += zorvante::frame_hash_text(h) + "\n";
  return text;
}

// Whether the frame's picture or DAC differs from `last` (the 64,000 indices, then the 768 DAC values),
// which then holds this frame's.
bool picture_changed(const zorvante::VgaFrame& frame, std::vector<uint8_t>& last) {
  using namespace zorvante;
  constexpr std::size_t k_row = k_picture_width;
  const bool first = last.empty();
  if (first) last.resize(k_picture_pixels + frame.dac.size());
  bool same = !first && std::equal(frame.dac.begin(), frame.dac.end(), last.begin() + k_picture_pixels);
  for (int y = 0; same && y < k_picture_height; ++y)
    same = std::memcmp(picture_row(frame, y).data(), last.data() + std::size_t(y) * k_row, k_row) == 0;
  if (same) return false;
  copy_picture(frame, std::span(last).first(k_picture_pixels));
  std::copy(frame.dac.begin(), frame.dac.end(), last.begin() + k_picture_pixels);
  return true;
}

// A JSON string's body: quotes, backslashes and control characters escaped.
std::string json_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The controls by the names the page's buttons carry.
struct NamedControl {
  std::string_view name;
  zorvante::Control control;
};
constexpr std::array<NamedControl, 15> k_control_names{{
    {"pause", zorvante::Control::pause},
    {"frame_on", zorvante::Control::frame_on},
    {"frame_back", zorvante::Control::frame_back},
    {"seek_on", zorvante::Control::seek_on},
    {"seek_back", zorvante::Control::seek_back},
    {"step_on", zorvante::Control::step_on},
    {"step_back", zorvante::Control::step_back},
    {"title", zorvante::Control::title},
    {"credits", zorvante::Control::credits},
    {"screenshot", zorvante::Control::screenshot},
    {"info", zorvante::Control::info},
    {"aspect", zorvante::Control::aspect},
    {"fullscreen", zorvante::Control::fullscreen},
    {"help", zorvante::Control::help},
    {"inspector", zorvante::Control::inspector},
}};

std::optional<zorvante::Control> control_named(std::string_view name) {
  for (const NamedControl& c : k_control_names)
    if (c.name == name) return c.control;
  return std::nullopt;
}

std::string_view name_of(zorvante::Control control) {
  for (const NamedControl& c : k_control_names)
    if (c.control == control) return c.name;
  return "";
}

struct RunOptions {
  std::optional<uint16_t> sound_key;
  std::optional<uint16_t> gus_base;
  std::optional<uint64_t> esc_at_frame;
  bool keep_hashes = false;
  std::optional<zorvante::StartAt> start_at;
  std::string start_at_text;
};

// One run of the show in the page, with the viewer's controls over it.
class PageRun {
 public:
  explicit PageRun(const RunOptions& options);
  int run();

  // A control from a key or a button, with the frame the page has on screen: the control's name when it is
  // one the page carries out itself (the screenshot, the aspect, full screen), "" otherwise, or nullopt when
  // the show does not take controls now.
  std::optional<std::string_view> press(zorvante::Control control, uint64_t on_screen);
  std::optional<zorvante::Control> control_for_key(std::string_view key) const {
    return zorvante::control_for_key(key, controls_.paused());
  }
  // A seek to `frame` (clamped to the show), from the timeline; `scrubbing`: the pointer is still down, so
  // the show holds at each frame it lands on, as it does paused.
  void seek(uint64_t frame, bool scrubbing);
  std::string timeline_json() const;
  uint64_t timeline_frame_at(int x, int width) const { return timeline_ ? timeline_->frame_at(x, width) : 0; }
  std::string time_label(uint64_t frame) const;
  std::string info_line(uint64_t on_screen, double refresh_hz) const;
  std::string view_json() const;
  // The inspector's picture of the frame the machine is at (the newest made; paused, the one held), drawn
  // anew only when that frame changed; nullptr while the machine is at no shown frame (before the first,
  // on its way to a seek's, after the end) or the inspector is closed.
  const zorvante::RgbaImage* inspector_picture();
  // The inspector drawn last, whatever the machine's frame now (its frame() is nullopt before the first
  // draw since the last seek).
  const zorvante::InspectorPicture& inspector() const { return inspector_; }
  // What lies under (x, y) of the inspector's picture, while the machine is at the frame it shows.
  std::string inspector_hover(int x, int y);

 private:
  bool taking_controls() const { return session_.started() && timeline_ && !ended_; }
  void go_to(zorvante::StartAt target);
  bool holding(uint64_t number) const;
  void deliver_keys(uint64_t refresh);
  void add_sound(int rate_hz);
  void on_shown(uint64_t number, const zorvante::VgaFrame& frame);
  void begin_showing();

  RunOptions options_;
  zorvante::Session session_;
  zorvante::ViewerControls controls_;
  std::optional<zorvante::Timeline> timeline_;  // once the survey knows the whole show
  // The page's sound: the session's resampled stream at the output's rate, once the answer wants sound.
  int sound_rate_hz_ = 0;
  bool sound_on_ = false;
  std::vector<float> out_;
  // The picture the page was handed last: a third of the show's frames repeat the one before.
  std::vector<uint8_t> last_picture_;
  uint64_t showing_first_ = 0;  // the current showing's first frame
  uint64_t shown_ = 0;          // the frame the page was handed last
  // The frame on_shown was given, while it hands the thread to the page: the machine is at that frame then.
  const zorvante::VgaFrame* at_frame_ = nullptr;
  zorvante::InspectorPicture inspector_;
  bool scrubbing_ = false;
  bool ended_ = false;
};

PageRun::PageRun(const RunOptions& options)
    : options_(options),
      session_(zorvante::SessionConfig{.data = k_data_path,
                                       .gus_base = options.gus_base,
                                       .sound_key = options.sound_key,
                                       .esc_at_frame = options.esc_at_frame,
                                       .keep_frame_hashes = options.keep_hashes,
                                       .start_at_step = options.start_at ? options.start_at->step : 1,
                                       .start_at_frame = options.start_at ? options.start_at->frame : 0}) {}

void PageRun::add_sound(int rate_hz) {
  if (rate_hz <= 0 || sound_rate_hz_ > 0) return;
  sound_rate_hz_ = rate_hz;
  session_.add_resampled_sound_sink(rate_hz, [this](std::span<const int16_t> stereo) {
    if (!sound_on_ || stereo.empty()) return;
    // The page's sound output takes values in -1..1.
    out_.resize(stereo.size());
    for (std::size_t i = 0; i < stereo.size(); ++i) out_[i] = float(stereo[i]) * (1.0f / 32768.0f);
    page_sound(out_.data(), int(out_.size() / 2));
  });
}

void PageRun::begin_showing() {
  showing_first_ = *session_.first_shown_frame();
  last_picture_.clear();
  // Paused, a seek's frame is where the show holds.
  controls_.seeked_to(showing_first_);
  if (!timeline_) timeline_ = session_.timeline();
}

void PageRun::go_to(zorvante::StartAt target) {
  // Past the last frame the show would end unseen: the viewer asked for its end, so it goes to the last
  // frame.
  if (target.frame >= timeline_->length_frames()) target.frame = timeline_->length_frames() - 1;
  session_.request_seek(target);
}

std::optional<std::string_view> PageRun::press(zorvante::Control control, uint64_t on_screen) {
  using zorvante::Control;
  if (!taking_controls()) return std::nullopt;
  on_screen = std::min(on_screen, timeline_->length_frames() - 1);
  const bool was_paused = controls_.paused();
  const std::optional<zorvante::GoTo> go = controls_.press(control, session_.position_of(on_screen));
  // Paused, the show holds at the very frame on screen (the loop has made a few more by then, for the sound
  // queued ahead): from there frame on and back are exact, and so is the sound once it plays on.
  if (control == Control::pause && controls_.paused() && !was_paused)
    go_to(zorvante::StartAt{zorvante::k_startup_step, on_screen});
  if (go)
    go_to(go->frame ? zorvante::StartAt{zorvante::k_startup_step, *go->frame}
                    : zorvante::StartAt{*go->step, 0});
  if (control == Control::screenshot || control == Control::aspect || control == Control::fullscreen)
    return name_of(control);
  return std::string_view();
}

void PageRun::seek(uint64_t frame, bool scrubbing) {
  if (!taking_controls()) return;
  scrubbing_ = scrubbing;
  go_to(zorvante::StartAt{zorvante::k_startup_step, frame});
}

bool PageRun::holding(uint64_t number) const {
  if (ended_) return false;
  // Scrubbing, the show waits at each frame the pointer went to.
  return controls_.holds_at(number) ||
         (scrubbing_ && number == showing_first_ && session_.showings().size() > 1);
}

void PageRun::deliver_keys(uint64_t refresh) {
  zorvante::KeyScript& script = session_.key_script();
  const int keys = page_poll_keys();
  if (keys & 1) script.key_down(refresh, zorvante::Keyboard::k_esc_make);
  if (keys & 2) script.key_up(refresh, zorvante::Keyboard::k_esc_make);
  if (keys & 4) script.press_esc(refresh);
}

void PageRun::on_shown(uint64_t number, const zorvante::VgaFrame& frame) {
  // The page may ask for the inspector of this frame whenever the thread is its own until the end of this
  // turn.
  struct AtFrame {
    const zorvante::VgaFrame*& at;
    ~AtFrame() { at = nullptr; }
  } at_frame{at_frame_};
  at_frame_ = &frame;
  const double seconds = double(frame.time_ns - session_.first_frame_ns()) * 1e-9;
  const bool changed = picture_changed(frame, last_picture_);
  page_frame(double(number), last_picture_.data(), frame.dac.data(), seconds, changed ? 1 : 0);
  shown_ = number;
  deliver_keys(frame.number);
  // The survey asked for before the run is taken when this first frame's turn returns.
  if (!session_.end_frame() && session_.showings().size() == 1 && number == showing_first_) page_preparing();
  if (holding(number)) {
    // No frames are made while the viewer holds the show; a key, a button or a seek wakes the page's hold.
    while (holding(number) && !session_.seek_pending() && !session_.stop_requested()) {
      page_hold(double(number));
      deliver_keys(frame.number);
    }
    return;
  }
  if (page_should_wait(seconds)) page_wait(seconds);
}

int PageRun::run() {
  using namespace zorvante;
  Machine& machine = session_.machine();
  machine.dos().map_bytes(k_dos_data_name, data_bytes());
  session_.set_console_output([](uint8_t) {});
  if (options_.sound_key) {
    add_sound(page_prepare_sound(*options_.sound_key));
  } else {
    session_.set_key_source([&]() -> uint16_t {
      page_show_text(screen_text(machine.console()).c_str(), 1);
      const auto key = uint16_t(page_wait_key());
      add_sound(page_prepare_sound(key));
      return key;
    });
  }
  session_.set_on_first_frame([&](const VgaFrame&) {
    begin_showing();
    const bool sound_mode = machine.gf1() != nullptr && session_.program().globals.silent_mode != 1;
    const int rate_hz = sound_mode ? page_start_sound() : 0;
    sound_on_ = rate_hz > 0 && rate_hz == sound_rate_hz_;
  });
  session_.set_on_seek([&](const VgaFrame&) {
    inspector_.forget();
    begin_showing();
    page_seeked(double(showing_first_));
  });
  session_.set_on_shown([&](uint64_t number, const VgaFrame& frame) { on_shown(number, frame); });

  // The whole show once, unseen, after the first frame: the timeline's step starts and its length.
  session_.request_survey();
  int status = session_.run();
  ended_ = true;
  if (!session_.started() && options_.start_at && session_.end_frame()) {
    // Started past the show's end: nothing was shown.
    const StartAtResult checked = parse_start_at(options_.start_at_text, session_.end_frame());
    if (!checked.start) {
      page_fail(("option 'start-at': " + checked.error).c_str());
      return 2;
    }
  }
  page_ended(status, screen_text(machine.console()).c_str(), hashes_text(session_.frame_hashes()).c_str());
  return status;
}

std::string PageRun::timeline_json() const {
  if (!timeline_) return "null";
  std::string json = "{\"length\":" + std::to_string(timeline_->length_frames()) + ",\"steps\":[";
  bool first = true;
  for (int step = zorvante::k_startup_step; step <= zorvante::k_last_step; ++step) {
    const std::optional<uint64_t> at = session_.step_first_frame(step);
    if (!at) continue;
    json += std::string(first ? "" : ",") + "{\"step\":" + std::to_string(step) + ",\"name\":\"" +
            json_text(zorvante::show_step_name(step)) + "\",\"first\":" + std::to_string(*at) + "}";
    first = false;
  }
  return json + "]}";
}

std::string PageRun::time_label(uint64_t frame) const {
  return timeline_ ? timeline_->time_label(frame) : zorvante::frame_time_text(frame);
}

std::string PageRun::info_line(uint64_t on_screen, double refresh_hz) const {
  return zorvante::info_line_text(zorvante::InfoLine{
      .frame = on_screen,
      .step = timeline_ ? timeline_->step_at(on_screen) : session_.current_step(),
      .paused = controls_.paused(),
      .music = session_.music_position(),
      .refresh_hz = refresh_hz,
  });
}

std::string PageRun::view_json() const {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  return std::string("{\"paused\":") + flag(controls_.paused()) +
         ",\"info\":" + flag(controls_.info_shown()) + ",\"help\":" + flag(controls_.help_shown()) +
         ",\"inspector\":" + flag(controls_.inspector_shown()) + ",\"scrubbing\":" + flag(scrubbing_) +
         ",\"controls\":" + flag(taking_controls()) + ",\"held\":" + flag(holding(shown_)) +
         ",\"seeking\":" + flag(session_.seek_pending()) + "}";
}

const zorvante::RgbaImage* PageRun::inspector_picture() {
  if (!at_frame_ || !controls_.inspector_shown() || ended_) return nullptr;
  inspector_.draw(session_, shown_, *at_frame_);
  return &inspector_.picture();
}

std::string PageRun::inspector_hover(int x, int y) {
  // The hover reads video memory: only while the machine is at the frame the inspector was drawn for.
  if (!at_frame_ || inspector_.frame() != shown_) return "";
  const std::optional<zorvante::InspectorHover> hover =
      inspector_.hover(session_.machine(), *at_frame_, x, y);
  return hover ? hover->text : "";
}

// The run the page's calls reach, while one runs.
PageRun* current_run = nullptr;

// A text handed back to the page: valid until the next such call.
const char* hand_back(std::string text) {
  static std::string held;
  held = std::move(text);
  return held.c_str();
}

// The picture the page copies in for its screenshot and its hash: 64,000 indices, then 768 DAC values.
std::array<uint8_t, zorvante::k_picture_pixels + 768>& picture_buffer() {
  static std::array<uint8_t, zorvante::k_picture_pixels + 768> buffer{};
  return buffer;
}

// The controls a held key repeats.
bool repeats(zorvante::Control control) {
  using zorvante::Control;
  return control == Control::frame_on || control == Control::frame_back || control == Control::seek_on ||
         control == Control::seek_back || control == Control::step_on || control == Control::step_back;
}

const char* press(std::optional<zorvante::Control> control, double on_screen) {
  if (!current_run || !control) return "no";
  const std::optional<std::string_view> done =
      current_run->press(*control, uint64_t(std::max(on_screen, 0.0)));
  if (!done) return "no";
  return done->empty() ? "done" : done->data();
}

std::vector<uint8_t>& png_bytes() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

}  // namespace

extern "C" {

// Room for the data file's `size` bytes, which the page writes there.
EMSCRIPTEN_KEEPALIVE uint8_t* zorvante_data_buffer(int size) {
  data_bytes().assign(std::size_t(std::max(size, 0)), 0);
  return data_bytes().data();
}

// The data file's problem as one line, or an empty string when it can serve as the show's data.
EMSCRIPTEN_KEEPALIVE const char* zorvante_check_data() {
  static std::string problem;
  problem = zorvante::check_program_data(k_data_path, data_bytes()).value_or("");
  return problem.c_str();
}

// What is wrong with `text` as a start (a step, a time or a frame), as one line; "" when it is one.
EMSCRIPTEN_KEEPALIVE const char* zorvante_check_start_at(const char* text) {
  return hand_back(zorvante::parse_start_at(text).error);
}

// Runs the show. sound_key: the BIOS key word answering the sound-setup question, or 0 to ask the page;
// gus_base: the card's port, or 0 for no card; esc_at_frame: a frame number, or a negative number for none;
// start_at: where the show starts to be seen (parse_start_at), or "".
EMSCRIPTEN_KEEPALIVE int zorvante_run(int sound_key, int gus_base, double esc_at_frame, int keep_hashes,
                                      const char* start_at) {
  try {
    RunOptions options{
        .sound_key = sound_key ? std::optional<uint16_t>(uint16_t(sound_key)) : std::nullopt,
        .gus_base = gus_base ? std::optional<uint16_t>(uint16_t(gus_base)) : std::nullopt,
        .esc_at_frame = esc_at_frame >= 0 ? std::optional<uint64_t>(uint64_t(esc_at_frame)) : std::nullopt,
        .keep_hashes = keep_hashes != 0,
        .start_at = std::nullopt,
        .start_at_text = start_at ? start_at : ""};
    if (!options.start_at_text.empty())
      options.start_at = zorvante::parse_start_at(options.start_at_text).start;
    PageRun run(options);
    current_run = &run;
    const int status = run.run();
    current_run = nullptr;
    return status;
  } catch (const std::exception& e) {
    current_run = nullptr;
    const std::string line = std::string("zorvante: ") + e.what();
    page_ended(1, line.c_str(), "");
    return 1;
  }
}

// A key the viewer pressed, by the browser's name for it (KeyboardEvent.key), with the frame on screen:
// "done" when it is a control the run carried out, the control's name when the page carries it out
// (screenshot, aspect, fullscreen), "no" when it is no control or the show takes none now (the key goes on
// to the show).
// repeat: the key is held down, which repeats the frame, seek and step keys and none of the toggles.
EMSCRIPTEN_KEEPALIVE const char* zorvante_key(const char* key, double on_screen, int repeat) {
  const std::optional<zorvante::Control> control =
      current_run ? current_run->control_for_key(key) : std::nullopt;
  if (control && repeat && !repeats(*control)) return "done";
  return press(control, on_screen);
}

// A button of the page's controls by the control's name ("pause", "step_on", "frame_back", ...), as a key.
EMSCRIPTEN_KEEPALIVE const char* zorvante_button(const char* name, double on_screen) {
  return press(control_named(name), on_screen);
}

// A seek to frame `frame` from the timeline; scrubbing: the pointer is still down.
EMSCRIPTEN_KEEPALIVE void zorvante_seek(double frame, int scrubbing) {
  if (current_run) current_run->seek(uint64_t(std::max(frame, 0.0)), scrubbing != 0);
}

// {"length": frames, "steps": [{"step", "name", "first"}, ...]} once the run knows the whole show, else null.
EMSCRIPTEN_KEEPALIVE const char* zorvante_timeline() {
  return hand_back(current_run ? current_run->timeline_json() : "null");
}

// The frame under pixel x of a timeline `width` pixels wide.
EMSCRIPTEN_KEEPALIVE double zorvante_timeline_frame_at(int x, int width) {
  return current_run ? double(current_run->timeline_frame_at(x, width)) : 0;
}

// "0:53.80 / 1:42.44": the time at `frame` and the show's length.
EMSCRIPTEN_KEEPALIVE const char* zorvante_time_label(double frame) {
  return hand_back(current_run ? current_run->time_label(uint64_t(std::max(frame, 0.0))) : "");
}

// "1:47.04": when frame `frame` begins.
EMSCRIPTEN_KEEPALIVE const char* zorvante_frame_time(double frame) {
  return hand_back(zorvante::frame_time_text(uint64_t(std::max(frame, 0.0))));
}

// The info line for the frame on screen; refresh_hz: the page's measured display refresh, or 0.
EMSCRIPTEN_KEEPALIVE const char* zorvante_info_line(double on_screen, double refresh_hz) {
  return hand_back(current_run ? current_run->info_line(uint64_t(std::max(on_screen, 0.0)), refresh_hz) : "");
}

// What the controls show: {"paused", "info", "help", "inspector", "scrubbing", "controls" (the show takes
// them), "held" (the loop holds), "seeking" (a seek is on its way)}.
EMSCRIPTEN_KEEPALIVE const char* zorvante_view() {
  return hand_back(current_run ? current_run->view_json() : "null");
}

// The key list, for the help panel: [["keys", "what they do"], ...].
EMSCRIPTEN_KEEPALIVE const char* zorvante_key_list() {
  std::string json = "[";
  for (const zorvante::ControlKey& k : zorvante::k_control_keys)
    json += std::string(json.size() > 1 ? "," : "") + "[\"" + json_text(k.keys) + "\",\"" +
            json_text(k.action) + "\"]";
  return hand_back(json + "]");
}

// Where the page writes a text it hands to one of these calls (at most 255 bytes and a NUL).
EMSCRIPTEN_KEEPALIVE char* zorvante_text_buffer() {
  static std::array<char, 256> buffer{};
  return buffer.data();
}

// Where the page copies a picture (64,000 indices, then the 768 6-bit DAC values) to hash or to save.
EMSCRIPTEN_KEEPALIVE uint8_t* zorvante_picture_buffer() {
  return picture_buffer().data();
}

// The PNG of the picture in the buffer (session/png.h), each pixel kx wide and ky tall: its bytes, and their
// count from zorvante_png_size.
EMSCRIPTEN_KEEPALIVE const uint8_t* zorvante_picture_png(int kx, int ky) {
  const auto& b = picture_buffer();
  png_bytes() = zorvante::encode_indexed_png(
      std::span<const uint8_t, zorvante::k_picture_pixels>(b.data(), zorvante::k_picture_pixels),
      zorvante::palette_8bit(std::span<const uint8_t, 768>(b.data() + zorvante::k_picture_pixels, 768)),
      std::clamp(kx, 1, zorvante::k_largest_png_block), std::clamp(ky, 1, zorvante::k_largest_png_block));
  return png_bytes().data();
}

EMSCRIPTEN_KEEPALIVE int zorvante_png_size() {
  return int(png_bytes().size());
}

// The inspector's picture of the frame the machine is at (PageRun::inspector_picture): its frame's number, or
// -1 when there is none now; its RGBA bytes, zorvante_inspector_width() x zorvante_inspector_height(), from
// zorvante_inspector_pixels().
EMSCRIPTEN_KEEPALIVE double zorvante_inspector_draw() {
  if (!current_run || !current_run->inspector_picture()) return -1;
  return double(*current_run->inspector().frame());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* zorvante_inspector_pixels() {
  if (!current_run || !current_run->inspector().frame()) return nullptr;
  // Each pixel's bytes lie R, G, B, A in memory.
  return reinterpret_cast<const uint8_t*>(current_run->inspector().picture().pixels.data());
}

EMSCRIPTEN_KEEPALIVE int zorvante_inspector_width() {
  return zorvante::inspector_layout::k_width;
}

EMSCRIPTEN_KEEPALIVE int zorvante_inspector_height() {
  return zorvante::inspector_layout::k_height;
}

// The PNG of the inspector's picture drawn last (session/png.h, as the window's F12 and --inspect-out write
// it): its bytes, and their count from zorvante_png_size; nullptr when none was drawn in this run.
EMSCRIPTEN_KEEPALIVE const uint8_t* zorvante_inspector_png() {
  if (!current_run || !current_run->inspector().frame()) return nullptr;
  const zorvante::RgbaImage& picture = current_run->inspector().picture();
  png_bytes() = zorvante::encode_rgb_png(picture.width, picture.height, picture.pixels);
  return png_bytes().data();
}

// What lies under (x, y) of the inspector's picture ("entry 37: 63 12 0", ...), or "".
EMSCRIPTEN_KEEPALIVE const char* zorvante_inspector_hover(int x, int y) {
  return hand_back(current_run ? current_run->inspector_hover(x, y) : "");
}

// The frame hash of the picture in the buffer (session/frame_hash.h), as 16 hexadecimal digits.
EMSCRIPTEN_KEEPALIVE const char* zorvante_picture_hash() {
  const auto& b = picture_buffer();
  return hand_back(zorvante::frame_hash_text(zorvante::picture_hash(
      std::span(b).first(zorvante::k_picture_pixels), std::span(b).subspan(zorvante::k_picture_pixels))));
}

}  // extern "C"
