#include "host/system/stop_signals.h"

#include <atomic>

namespace zorvante {

namespace {

// The one session a signal can reach: a handler gets no argument to find it by.
std::atomic<Session*> g_signalled_session{nullptr};

extern "C" void request_stop_on_signal(int) {
  if (Session* session = g_signalled_session.load()) session->request_stop();
}

}  // namespace

StopSignals::StopSignals(Session& session) {
  g_signalled_session.store(&session);
  struct sigaction action {};
  action.sa_handler = request_stop_on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: a second signal must not kill the writing of what was shown (timeout(1) sends its
  // signal to the process and again to its group).
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
  g_signalled_session.store(nullptr);
}

}  // namespace zorvante
