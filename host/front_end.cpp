#include "host/front_end.h"

#include <utility>

#include "host/capture/inspector_capture.h"
#include "host/system/data_path.h"
#include "host/system/stop_signals.h"
#include "platform/dos.h"
#include "program/program_file.h"

namespace zorvante {

FrontEnd::FrontEnd(const Options& options, const HostIo& io)
    : options_(options), io_(io), key_input_(io.in_fd) {}

FrontEnd::~FrontEnd() = default;

void FrontEnd::say(const std::string& line) const {
  std::fprintf(io_.err, "zorvante: %s\n", line.c_str());
  std::fflush(io_.err);
}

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
  return !options_.frames_dir || add_capture(open_png_frames(*options_.frames_dir, error), error);
}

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
  return *session_;
}

void FrontEnd::replace_session(std::unique_ptr<Session> next) {
  for (const auto& capture : captures_) capture->end_run(*session_);
  session_ = std::move(next);
}

void FrontEnd::wire(Session& run, bool restarted) {
  // The DOS console on the terminal, code page 437 as UTF-8.
  run.set_console_output([this, &run, restarted](uint8_t c) {
    if (restarted && !run.started()) return;
    before_console_text();
    const std::string s = console_text_.put(c);
    std::fwrite(s.data(), 1, s.size(), io_.out);
    if (c == '\n') std::fflush(io_.out);
  });
  // The prompt's key: typed by --sound, or read from the window, the terminal or standard input.
  if (!run.config().sound_key) run.set_key_source([this] { return prompt_key(); });
  for (const auto& capture : captures_) capture->wire(run);
  run.set_on_first_frame([this, &run](const VgaFrame&) {
    for (const auto& capture : captures_) capture->begin_showing();
    begin_showing(run);
  });
}

uint16_t FrontEnd::prompt_key() {
  std::fflush(io_.out);
  if (const std::optional<uint16_t> key = read_prompt_key()) return *key;
  std::fputs(console_text_.finish().c_str(), io_.out);
  std::fputc('\n', io_.out);
  std::fflush(io_.out);
  say("the sound-setup question got no answer: the input ended (answer it with --sound=silent, --sound=auto "
      "or --sound=2X0)");
  throw ProgramTerminated{1};
}

int FrontEnd::run_session() {
  const StopSignals stop_signals(*session_);
  const int status = session_->run();
  // A start past the end shows nothing; the show's length is known only now.
  if (const std::optional<uint64_t> end = session_->end_frame();
      !session_->started() && end && *end > 0 && options_.start_at.frame >= *end) {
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
  for (const auto& capture : captures_) capture->end_run(*session_);
  for (const auto& capture : captures_)
    if (const std::optional<std::string> failure = capture->finish(*session_)) {
      say(*failure);
      status = 1;
    }
  return status;
}

}  // namespace zorvante
