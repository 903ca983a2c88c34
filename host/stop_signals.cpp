/*
 * Turns SIGINT and SIGTERM into a stop request. The constructor publishes the session and installs
 * the handler, which records the signal and calls request_stop(); the destructor restores the
 * saved actions. The state is global, so only one StopOnSignals may exist at a time.
 */
#include "host/stop_signals.h"

#include <atomic>
#include <csignal>

namespace zorvante {

namespace {

// The one session a signal stops. A signal handler can reach nothing else.
std::atomic<Session*> g_session{nullptr};
std::atomic<int> g_signal{0};
static_assert(std::atomic<Session*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

struct sigaction g_saved_int {
}, g_saved_term{};

extern "C" void on_stop_signal(int number) {
  g_signal.store(number, std::memory_order_relaxed);
  if (Session* session = g_session.load(std::memory_order_relaxed)) session->request_stop();
}

}  // namespace

StopOnSignals::StopOnSignals(Session& session) {
  // Both are set before the handler is installed; otherwise an early signal could find no session
  // or have its number overwritten by 0.
  g_signal.store(0);
  g_session.store(&session);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = int(SA_RESETHAND | SA_RESTART);
  sigaction(SIGINT, &action, &g_saved_int);
  sigaction(SIGTERM, &action, &g_saved_term);
}

StopOnSignals::~StopOnSignals() {
  // The old actions return before the session pointer is cleared.
  sigaction(SIGINT, &g_saved_int, nullptr);
  sigaction(SIGTERM, &g_saved_term, nullptr);
  g_session.store(nullptr);
}

int StopOnSignals::signal_number() const {
  return g_signal.load(std::memory_order_relaxed);
}

}  // namespace zorvante
