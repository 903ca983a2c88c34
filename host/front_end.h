#pragma once
// What every front end of `zorvante` shares: the data-file check, the session's configuration from the
// options, the show's console on the terminal, the prompt's key, the capture sinks and their finish. A front
// end (the window, the headless capture, the video export) adds what it presents and how it paces.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/capture/captures.h"
#include "host/options/options.h"
#include "host/system/keys.h"
#include "host/system/stop_signals.h"
#include "session/cp437.h"
#include "session/session.h"

namespace zorvante {

// Where the process talks: the prompt and the exit message go to `out`, the front end's own lines to `err`,
// the prompt's key comes from `in_fd`.
struct HostIo {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int in_fd = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // The whole of the program's run, from the data-file check on; returns the process exit status.
  virtual int run() = 0;

 protected:
  FrontEnd(const Options& options, const HostIo& io);

  // "zorvante: LINE" on the error stream.
  void say(const std::string& line) const;
  // Checks the data file and opens the captures any front end may have (--frame-hashes, --frames), so that a
  // missing data file or a file that cannot be made stops the program before the prompt. False when one did
  // (its line said).
  bool prepare();
  // Adds a capture that the front end opened; null, it could not be: says `error` and returns false.
  bool add_capture(std::unique_ptr<Capture> capture, const std::string& error);
  // The run of the show, from the options and the checked data file (every move in the show is a seek
  // within it).
  Session& start_session();
  Session& session() { return *session_; }
  // Connects the run to the terminal and the captures.
  void wire(Session& run);
  // Runs the session to its end; a stop signal (stop_signals.h) stops it through its normal finish, so every
  // capture completes.
  int run_session();
  // Whether a stop signal came.
  bool stop_signalled() const { return stop_signals_.received() != 0; }
  // After the last run: what the console still owes the terminal.
  void finish_console();
  // Finishes every capture after the last run; a write failure is one line and makes the status 1. After a
  // stop signal, one line says which and where, and the status is 130 (1 when a write failed).
  int finish_captures(int status);

  // The prompt's key when no --sound answers it: from the terminal or standard input; nullopt when the input
  // ended without one.
  virtual std::optional<uint16_t> read_prompt_key() { return key_input_.next_key(); }
  // Before text of the show's console goes to the terminal.
  virtual void before_console_text() {}
  // At the run's first shown frame, once the captures know of it.
  virtual void begin_showing(Session& /*run*/) {}

  const Options& options_;
  const HostIo io_;
  KeyInput key_input_;

 private:
  uint16_t prompt_key();
  // A port typed at the question where no card sits: one notice line.
  void note_sound_answer(uint16_t key) const;
  // Says how the data file differs from the one this build writes, if it does.
  void note_data_file(std::span<const uint8_t> bytes) const;

  // From the first moment to the last: a signal at the data-file check, the question or the captures'
  // finish stops the run as one during the show does.
  StopSignals stop_signals_;

  std::filesystem::path data_;
  std::shared_ptr<const std::vector<uint8_t>> data_bytes_;
  ConsoleText console_text_;
  // Before the captures, so they go first: a video writer's failure asks the session to stop.
  std::unique_ptr<Session> session_;
  std::vector<std::unique_ptr<Capture>> captures_;
};

}  // namespace zorvante
