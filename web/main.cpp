// The browser page's front end: one Session as the native program drives it, with the page (page.js) as its
// window, keyboard and sound device. The show's own loop runs on the page's thread under Asyncify: once per
// shown frame it may hand the thread back to the browser, and it does whenever the sound (or, silent, the
// wall clock) is far enough ahead. Everything the page does lives behind the page_* calls below.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "program/program.h"
#include "program/program_file.h"
#include "session/cp437.h"
#include "session/frame_hash.h"
#include "session/picture.h"
#include "session/session.h"
#include "session/stereo_resampler.h"

namespace {

// The page's side. Each call lands in the object the page handed to the module as `page`.
EM_JS(void, page_show_text, (const char* utf8, int asking),
      { Module.page.showText(UTF8ToString(utf8), asking); });
EM_ASYNC_JS(int, page_wait_key, (), { return await Module.page.waitKey(); });
// Returns the sound's output rate in Hz, or 0 when the page plays no sound.
EM_ASYNC_JS(int, page_start_sound, (), { return await Module.page.startSound(); });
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
EM_JS(void, page_ended, (int status, const char* text, const char* hashes),
      { Module.page.ended(status, UTF8ToString(text), UTF8ToString(hashes)); });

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

int run(std::optional<uint16_t> sound_key, std::optional<uint16_t> gus_base,
        std::optional<uint64_t> esc_at_frame, bool keep_hashes) {
  using namespace zorvante;
  Session session(SessionConfig{.data = k_data_path,
                                .gus_base = gus_base,
                                .sound_key = sound_key,
                                .esc_at_frame = esc_at_frame,
                                .keep_frame_hashes = keep_hashes});
  Machine& machine = session.machine();
  machine.dos().map_bytes(k_dos_data_name, data_bytes());
  session.set_console_output([](uint8_t) {});
  if (!sound_key)
    session.set_key_source([&]() -> uint16_t {
      page_show_text(screen_text(machine.console()).c_str(), 1);
      return uint16_t(page_wait_key());
    });

  // The chip's samples at the page's output rate, once the page has a sound output.
  std::optional<StereoResampler> resampler;
  std::vector<int16_t> resampled;
  std::vector<float> out;
  // The page's sound output takes values in -1..1.
  const auto hand_on = [&] {
    out.resize(resampled.size());
    for (std::size_t i = 0; i < resampled.size(); ++i) out[i] = float(resampled[i]) * (1.0f / 32768.0f);
    if (!out.empty()) page_sound(out.data(), int(out.size() / 2));
  };
  session.set_on_first_frame([&](const VgaFrame&) {
    const bool sound_mode = machine.gf1() != nullptr && session.program().globals.silent_mode != 1;
    const int rate_hz = sound_mode ? page_start_sound() : 0;
    if (rate_hz > 0) resampler.emplace(rate_hz);
  });
  session.add_sound_sink([&](std::span<const int16_t> stereo, int rate_hz) {
    if (!resampler) return;
    resampled.clear();
    resampler->push(stereo, rate_hz, resampled);
    hand_on();
  });

  // The picture the page was handed last: a third of the show's frames repeat the one before.
  std::vector<uint8_t> last_picture;
  session.set_on_shown([&](uint64_t number, const VgaFrame& frame) {
    const double seconds = double(frame.time_ns - session.first_frame_ns()) * 1e-9;
    const bool changed = picture_changed(frame, last_picture);
    page_frame(double(number), last_picture.data(), frame.dac.data(), seconds, changed ? 1 : 0);
    KeyScript& script = session.key_script();
    const int keys = page_poll_keys();
    if (keys & 1) script.key_down(frame.number, Keyboard::k_esc_make);
    if (keys & 2) script.key_up(frame.number, Keyboard::k_esc_make);
    if (keys & 4) script.press_esc(frame.number);
    if (page_should_wait(seconds)) page_wait(seconds);
  });

  const int status = session.run();
  if (resampler) {
    resampled.clear();
    resampler->finish(resampled);
    hand_on();
  }
  page_ended(status, screen_text(machine.console()).c_str(), hashes_text(session.frame_hashes()).c_str());
  return status;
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

// Runs the show. sound_key: the BIOS key word answering the sound-setup question, or 0 to ask the page;
// gus_base: the card's port, or 0 for no card; esc_at_frame: a frame number, or a negative number for none.
EMSCRIPTEN_KEEPALIVE int zorvante_run(int sound_key, int gus_base, double esc_at_frame, int keep_hashes) {
  try {
    return run(sound_key ? std::optional<uint16_t>(uint16_t(sound_key)) : std::nullopt,
               gus_base ? std::optional<uint16_t>(uint16_t(gus_base)) : std::nullopt,
               esc_at_frame >= 0 ? std::optional<uint64_t>(uint64_t(esc_at_frame)) : std::nullopt,
               keep_hashes != 0);
  } catch (const std::exception& e) {
    const std::string line = std::string("zorvante: ") + e.what();
    page_ended(1, line.c_str(), "");
    return 1;
  }
}

}  // extern "C"
