#pragma once
// The signals that end a process by default (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ) stop the run
// instead: the session watched stops at its next refresh, a wait for the question's key ends, and every
// capture completes what was shown; more of them change nothing. A SIGPIPE or SIGXFSZ that the kernel raises
// for a write of this process (to a closed pipe, past the file-size limit) stops nothing: that write fails
// with EPIPE or EFBIG, which its writer reports, so a closed standard output or error costs no output file.
// Installed for a front end's whole run, the data-file check and the captures' finish included; the handlers
// before are put back on destruction.
#include <array>
#include <csignal>
#include <string>

#include "session/session.h"

namespace zorvante {

class StopSignals {
 public:
  static constexpr std::array<int, 6> k_signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The session a stop signal stops from now on (null: none). A signal that came before stops it at once.
  void watch(Session* session);
  // The first stop signal that came since construction, or 0.
  int received() const;

 private:
  std::array<struct sigaction, k_signals.size()> old_{};
};

// "SIGTERM" for SIGTERM; "signal N" for one without a name here.
std::string signal_name(int sig);

}  // namespace zorvante
