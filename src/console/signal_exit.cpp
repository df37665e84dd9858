#include "console/signal_exit.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/console.h"

namespace {

// What the handlers read and write, and only that: they use unlink(),
// write(), getpid(), gettid(), tgkill(), signal() and raise(), all
// async-signal-safe.
struct SignalExitState {
  char remove_on_signal[4096] = {};  // a half-written file a fatal signal removes
  volatile std::sig_atomic_t has_file_to_remove = 0;
  volatile std::sig_atomic_t pending = 0;  // SIGHUP or SIGTERM, the first
  int wake[2] = {-1, -1};
  long main_thread = 0;
  void (*put_back)() = nullptr;
};

SignalExitState g_exit;

long this_thread() { return ::syscall(SYS_gettid); }

void on_fatal_signal(int sig) {
  signal_exit_remove_file();
  if (g_exit.put_back) g_exit.put_back();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// Noted for the run's loop. On another thread (the sound's) it is passed to
// the main one, so that a write the main thread is blocked in is broken
// off by it.
void on_ending_signal(int sig) {
  const int saved_errno = errno;
  if (g_exit.main_thread != 0 && this_thread() != g_exit.main_thread) {
    ::syscall(SYS_tgkill, ::getpid(), g_exit.main_thread, sig);
  } else {
    if (!g_exit.pending) g_exit.pending = sig;
    signal_wake(sig == SIGHUP ? 'H' : 'T');
  }
  errno = saved_errno;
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

void signal_exit_install(bool keep_ignored, void (*put_back)()) {
  SignalExitState& e = g_exit;
  if (e.wake[0] < 0 && ::pipe2(e.wake, O_NONBLOCK | O_CLOEXEC) != 0) e.wake[0] = e.wake[1] = -1;
  e.main_thread = this_thread();
  e.put_back = put_back;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction old {};
    if (keep_ignored && ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    const bool ending = sig == SIGHUP || sig == SIGTERM;
    struct sigaction sa {};
    sa.sa_handler = ending ? on_ending_signal : on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART for the endings: a write blocked on a terminal that
    // takes no output is broken off, so the loop sees them.
    sa.sa_flags = ending ? 0 : SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
    // Whoever started us may have left it blocked; then it would never
    // reach its handler.
    sigset_t just_it;
    sigemptyset(&just_it);
    sigaddset(&just_it, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &just_it, nullptr);
  }
}

int signal_exit_pending() { return g_exit.pending; }

int signal_wake_fd() { return g_exit.wake[0]; }

void signal_wake(char what) {
  const int saved_errno = errno;
  if (g_exit.wake[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_exit.wake[1], &what, 1);
  }
  errno = saved_errno;
}
