#pragma once
// What every front end of `zorvante` shares: the data-file check, the session's configuration from the
// options, the show's console on the terminal, the prompt's key, the capture sinks and their finish. A front
// end (the window, the headless capture, the video export) adds what it presents and how it paces.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/capture/captures.h"
#include "host/options/options.h"
#include "host/system/keys.h"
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
  // The run of the show now: the first, from the options and the checked data file, or a restart that takes
  // its place.
  Session& start_session();
  void replace_session(std::unique_ptr<Session> next);
  Session& session() { return *session_; }
  // Connects the run to the terminal and the captures. A restart (a step key in the window) is a new run of
  // the same show that reaches the chosen step unseen: its startup's text stays off the terminal, which has
  // it already.
  void wire(Session& run, bool restarted);
  // Runs the session to its end; SIGINT and SIGTERM stop it through its normal finish, so every capture
  // completes. A restart may follow.
  int run_session();
  // After the last run: what the console still owes the terminal.
  void finish_console();
  // Finishes every capture after the last run; a write failure is one line and makes the status 1.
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

  std::filesystem::path data_;
  std::shared_ptr<const std::vector<uint8_t>> data_bytes_;
  ConsoleText console_text_;
  // Before the captures, so they go first: a video writer's failure asks the session to stop.
  std::unique_ptr<Session> session_;
  std::vector<std::unique_ptr<Capture>> captures_;
};

}  // namespace zorvante
