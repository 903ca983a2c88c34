#include "host/system/stop_signals.h"

#include <unistd.h>

#include <atomic>

namespace zorvante {

namespace {

// What a handler reaches, which gets no argument to find it by: the one session watched and the first
// signal. Lock-free atomics, so the handler may use them.
std::atomic<Session*> g_watched{nullptr};
std::atomic<int> g_received{0};
static_assert(std::atomic<Session*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void stop_on_signal(int sig, siginfo_t* info, void*) {
  // The kernel's report of a failed write names this process as its sender; a user's kill(1) names theirs.
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid())
    return;
  int none = 0;
  g_received.compare_exchange_strong(none, sig);
  if (Session* session = g_watched.load()) session->request_stop();
}

}  // namespace

StopSignals::StopSignals() {
  g_received.store(0);
  struct sigaction action {};
  action.sa_sigaction = stop_on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESETHAND: a second signal must not kill the writing of what was shown (timeout(1) sends its
  // signal to the process and again to its group).
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (std::size_t i = 0; i < k_signals.size(); ++i) sigaction(k_signals[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
  g_watched.store(nullptr);
  for (std::size_t i = 0; i < k_signals.size(); ++i) sigaction(k_signals[i], &old_[i], nullptr);
}

void StopSignals::watch(Session* session) {
  g_watched.store(session);
  if (session != nullptr && g_received.load() != 0) session->request_stop();
}

int StopSignals::received() const {
  return g_received.load();
}

std::string signal_name(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGXFSZ:
      return "SIGXFSZ";
    default:
      return "signal " + std::to_string(sig);
  }
}

}  // namespace zorvante
