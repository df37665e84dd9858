#include "console/signal_exit.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "console/console.h"

namespace {

// What the handlers read, and only that: they use unlink(), signal() and
// raise(), all async-signal-safe.
struct SignalExitState {
  char remove_on_signal[4096] = {};  // a half-written file a fatal signal removes
  volatile std::sig_atomic_t has_file_to_remove = 0;
  volatile std::sig_atomic_t hang_up_waits = 0;  // SIGHUP may be held off by saving
  volatile std::sig_atomic_t saving = 0;         // Esc has ended the form
  volatile std::sig_atomic_t hung_up = 0;        // and SIGHUP has come since
};

SignalExitState g_exit;

void on_fatal_signal(int sig) {
  signal_exit_remove_file();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_hang_up(int sig) {
  if (!g_exit.hang_up_waits || !g_exit.saving) return on_fatal_signal(sig);
  g_exit.hung_up = 1;
}

}  // namespace

void console_remove_on_signal(const char* path) {
  SignalExitState& e = g_exit;
  e.has_file_to_remove = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // not set before the name is whole
  if (!path || std::strlen(path) >= sizeof e.remove_on_signal) return;
  std::memcpy(e.remove_on_signal, path, std::strlen(path) + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  e.has_file_to_remove = 1;
}

void signal_exit_remove_file() {
  if (g_exit.has_file_to_remove) ::unlink(g_exit.remove_on_signal);
}

void signal_exit_install(bool hang_up_waits_for_saving) {
  g_exit.hang_up_waits = hang_up_waits_for_saving ? 1 : 0;
  for (int sig : {SIGTERM, SIGQUIT, SIGINT, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = sig == SIGHUP ? on_hang_up : on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

void signal_exit_saving() { g_exit.saving = 1; }

bool signal_exit_hung_up() { return g_exit.hung_up != 0; }
