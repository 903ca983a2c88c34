#pragma once
// SIGINT and SIGTERM as a stop request for one session: the run ends at the next refresh through the same
// finish as every other end, so each sink completes what it has (the WAV header, every frame file). The
// handler only stores to lock-free atomics; it is one-shot, so a second signal ends the process at once.
#include "session/session.h"

namespace zorvante {

class StopOnSignals {
 public:
  explicit StopOnSignals(Session& session);
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // The signal that asked for the stop, or 0.
  int signal_number() const;
  // The conventional status of a run a signal ended: 128 + its number (130 for SIGINT, 143 for SIGTERM).
  int exit_status() const { return 128 + signal_number(); }
};

}  // namespace zorvante
