/*
 * Carries a run of the show from the data-file check to the exit status, leaving presentation to
 * the derived front end. prepare() comes first, as it fills the data that start_session() hands to
 * the session; wire() then connects console, key source and captures before run_session().
 * finish_captures() comes last and settles the status from write failures, an ESC before the start
 * and stop signals.
 */
#include "host/front_end.h"

#include <utility>

#include "host/capture/inspector_capture.h"
#include "host/system/data_path.h"
#include "host/system/sha256.h"
#include "host/system/stop_signals.h"
#include "platform/dos.h"
#include "program/program_file.h"
#include "session/show_step_names.h"
#include "show/startup.h"

namespace zorvante {

FrontEnd::FrontEnd(const Options& options, const HostIo& io)
    : options_(options), io_(io), key_input_(io.in_fd) {
  key_input_.set_stop([this] { return stop_signalled(); });
}

// The members are destroyed after this body, session_ before stop_signals_, so the signal watcher
// must let go of the session here.
FrontEnd::~FrontEnd() {
  stop_signals_.watch(nullptr);
}

void FrontEnd::say(const std::string& line) const {
  std::fprintf(io_.err, "zorvante: %s\n", line.c_str());
  std::fflush(io_.err);
}

// False means that the reason has been said and no session should be started. Captures opened
// before a later failure stay in captures_ until the front end is destroyed.
bool FrontEnd::prepare() {
  if (options_.data) {
    data_ = *options_.data;
  } else {
    const DataSearch search = find_data_file(program_dir());
    if (!search.found) {
      say(data_not_found_line(search));
      return false;
    }
    data_ = *search.found;
  }
  // Read once: the program opens these bytes, the ones checked.
  const ProgramFile program_file = read_program_file(data_);
  if (program_file.problem) {
    say(*program_file.problem);
    return false;
  }
  data_bytes_ = program_file.bytes;
  note_data_file(*data_bytes_);
  std::string error;
  if (options_.frame_hashes_path &&
      !add_capture(open_frame_hashes(*options_.frame_hashes_path, error), error))
    return false;
  if (options_.inspect_at_frame || options_.state_at_frame)
    add_capture(open_inspector_capture({.picture_frame = options_.inspect_at_frame,
                                        .picture_path = options_.inspect_out.value_or(""),
                                        .state_frame = options_.state_at_frame,
                                        .state_path = options_.state_out.value_or("")}),
                error);
  // Without --frames the first operand is already true and nothing is opened.
  return !options_.frames_dir || add_capture(open_png_frames(*options_.frames_dir, error), error);
}

// Takes ownership of the capture. `error` is a reference because callers fill it in the same call
// that opens the capture: its text is read only here, after the opening is done.
bool FrontEnd::add_capture(std::unique_ptr<Capture> capture, const std::string& error) {
  if (!capture) {
    say(error);
    return false;
  }
  captures_.push_back(std::move(capture));
  return true;
}

Session& FrontEnd::start_session() {
  session_ =
      std::make_unique<Session>(SessionConfig{.data = data_,
                                              .data_bytes = data_bytes_,
                                              .gus_base = options_.gus_base,
                                              .sound_key = options_.sound_key,
                                              .esc_at_frame = options_.esc_at_frame,
                                              .keep_frame_hashes = options_.frame_hashes_path.has_value(),
                                              .start_at_step = options_.start_at.step,
                                              .start_at_frame = options_.start_at.frame});
  stop_signals_.watch(session_.get());
  // With --sound, wire() sets no key source and prompt_key() does not run, so the answer is
  // checked here instead.
  if (options_.sound_key) note_sound_answer(*options_.sound_key);
  return *session_;
}

void FrontEnd::wire(Session& run) {
  // The DOS console on the terminal, code page 437 as UTF-8.
  run.set_console_output([this](uint8_t c) {
    // Comes before the write so that a front end can clear its own line first, as the headless one
    // does with its progress line.
    before_console_text();
    const std::string s = console_text_.put(c);
    std::fwrite(s.data(), 1, s.size(), io_.out);
    if (c == '\n') std::fflush(io_.out);
  });
  // The prompt's key: typed by --sound, or read from the window, the terminal or standard input.
  if (!run.config().sound_key) run.set_key_source([this] { return prompt_key(); });
  // The callbacks hold `this` and a reference to `run`, so both must outlive the run.
  for (const auto& capture : captures_) capture->wire(run);
  run.set_on_first_frame([this, &run](const VgaFrame&) {
    for (const auto& capture : captures_) capture->begin_showing();
    begin_showing(run);
  });
}

// Returns the key, or leaves by throwing ProgramTerminated with the exit status: interrupted after
// a stop signal, 1 when the input simply ended.
uint16_t FrontEnd::prompt_key() {
  // Console output is flushed only at a newline, so a question that ends without one could stay
  // unseen while the program waits.
  std::fflush(io_.out);
  if (const std::optional<uint16_t> key = read_prompt_key()) {
    note_sound_answer(*key);
    return *key;
  }
  // Tested before the message below, because a missing key after a signal is no fault of the
  // input.
  if (stop_signalled()) throw ProgramTerminated{k_status_interrupted};
  // Ends the question's line, so that the error starts on a line of its own.
  std::fputs(console_text_.finish().c_str(), io_.out);
  std::fputc('\n', io_.out);
  std::fflush(io_.out);
  say("the sound-setup question got no answer: the input ended (answer it with --sound=silent, --sound=auto "
      "or --sound=2X0)");
  throw ProgramTerminated{1};
}

int FrontEnd::run_session() {
  const int status = session_->run();
  // A start past the end shows nothing; the show's length is known only now.
  if (const std::optional<uint64_t> end = session_->end_frame();
      !session_->started() && end && *end > 0 && options_.start_at.frame >= *end) {
    // Frames count from 0, so with an end frame of 900 the last is f899 and a start at 900 is
    // refused. The test for an end above 0 keeps the subtraction from wrapping round.
    say("--start-at: frame " + std::to_string(options_.start_at.frame) +
        " is past the show's end: its last frame is f" + std::to_string(*end - 1) + ", at " +
        frame_time_text(*end - 1));
    return 1;
  }
  return status;
}

void FrontEnd::finish_console() {
  std::fputs(console_text_.finish().c_str(), io_.out);
  std::fflush(io_.out);
}

int FrontEnd::finish_captures(int status) {
  // Every capture hears of the run's end before the first one is finished.
  for (const auto& capture : captures_) capture->end_run(*session_);
  for (const auto& capture : captures_)
    if (const std::optional<std::string> failure = capture->finish(*session_)) {
      // The loop goes on after a failure, so the other captures still complete and each failure
      // gets its own line.
      say(*failure);
      status = 1;
    }
  // ESC at a frame before the start's first frame ends the show unseen: a command line that asks for
  // nothing.
  if (options_.esc_at_frame && !session_->started() && !stop_signals_.received() && status == 0) {
    const SessionConfig& config = session_->config();
    std::string start = "step " + std::to_string(config.start_at_step) + ", " +
                        std::string(show_step_name(config.start_at_step));
    if (config.start_at_frame > 0) start += ", frame " + std::to_string(config.start_at_frame) + " or later";
    say("--esc-at-frame " + std::to_string(*options_.esc_at_frame) +
        " ends the show before the first frame --start-at asks for (" + start +
        "): nothing was shown; give a frame at or after it");
    // Reached only with status 0 and no stop signal, so this neither hides a write failure nor
    // competes with the signal's status below.
    status = 2;
  }
  if (const int sig = stop_signals_.received()) {
    const std::optional<uint64_t> first = session_->first_shown_frame();
    const uint64_t shown = session_->frames_shown();
    // The last frame is the first plus the count less one: 5 frames shown from frame 100 end at
    // 104.
    say("stopped by " + signal_name(sig) +
        (first && shown > 0 ? " after frame " + std::to_string(*first + shown - 1)
                            : std::string(" before the first frame")));
    // A status of 1 outranks the interruption, so a failed write is still visible to the caller.
    if (status != 1) status = k_status_interrupted;
  }
  return status;
}

void FrontEnd::note_data_file(std::span<const uint8_t> bytes) const {
  // Without a built-in digest the test ends before any hashing. A mismatch gives a notice only,
  // and prepare() carries on.
  if (!options_.built_data_sha256 || sha256_hex(bytes) == *options_.built_data_sha256) return;
  say(data_.string() +
      ": not the data file this build writes (its SHA-256 differs): a damaged or another build's copy; the "
      "show plays it as it is");
}

void FrontEnd::note_sound_answer(uint16_t key) const {
  // The character is in the key's low byte; the high byte plays no part here.
  const uint8_t c = uint8_t(key & 0xFF);
  if (c == ' ' || c == '\r') return;
  const std::optional<uint16_t> port = port_for_key(c);
  // Comparing optionals covers a machine without a card: an empty gus_base never equals a port
  // that is set, so the notice follows. Port 0x220 with the card at 0x240 reads "port 220 (the
  // card is at 240)".
  if (!port || port == options_.gus_base) return;
  // A 16-bit port takes at most four hex digits and the terminator, which fits.
  char text[8];
  std::snprintf(text, sizeof text, "%X", unsigned(*port));
  std::string card = "no card";
  if (options_.gus_base) {
    char at[8];
    std::snprintf(at, sizeof at, "%X", unsigned(*options_.gus_base));
    card = "the card is at " + std::string(at);
  }
  say("no sound card at port " + std::string(text) + " (" + card +
      "): the show plays without music, as on a PC");
}

}  // namespace zorvante
