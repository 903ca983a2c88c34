#pragma once
// SIGINT and SIGTERM during a run ask the session to stop at the next refresh, so every capture (video, WAV,
// frames) completes what was shown; more of them change nothing. The handlers are put back on destruction.
#include <csignal>

#include "session/session.h"

namespace zorvante {

class StopSignals {
 public:
  explicit StopSignals(Session& session);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace zorvante
