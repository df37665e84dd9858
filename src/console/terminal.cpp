#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/screen_model.h"
#include "console/signal_exit.h"

namespace {

// The terminal's state, all of it in one record the signal handlers can
// reach. They use only it, write(), poll(), fcntl(), clock_gettime(),
// tcsetattr(), signal_wake() and raise(): all async-signal-safe.
struct TerminalState {
  int tty = -1;
  termios saved_modes{};
  bool modes_saved = false;
  char restore[128] = {};  // the bytes that put the terminal's modes back
  std::size_t restore_length = 0;
  // Where a signal leaves the cursor: at the start of the line below the
  // form (scrolling it up by one in a window of 25 rows), so that the
  // shell's "Stopped" or "Terminated" and its prompt don't land among the
  // fields.
  char below_the_form[16] = {};
  std::size_t below_length = 0;
  bool hung_up = false;  // the terminal is gone
};

TerminalState g_terminal;

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      // A signal that ends the run breaks off a write the terminal doesn't
      // take: the loop must see it.
      if (errno == EINTR && !signal_exit_pending()) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;  // the terminal is gone; nothing more to show
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// How long putting the terminal back may try to send it the restore bytes.
// A terminal that takes no output (stopped with Ctrl-S, a window nobody
// reads) must not keep a signal from ending or stopping the process.
constexpr int RESTORE_BUDGET_MS = 500;

int ms_since(std::uint64_t start_ms) { return static_cast<int>(monotonic_ms() - start_ms); }

// What the terminal takes of `data` until the budget counted from `start`
// is spent; `fd` is non-blocking.
void write_within_budget(int fd, const char* data, std::size_t length, std::uint64_t start) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int left = RESTORE_BUDGET_MS - ms_since(start);
    if (n == 0 || errno != EAGAIN || left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, left);
  }
}

// The restore bytes as far as the terminal takes them in a moment, then the
// modes at once: waiting for output to drain could be for ever.
void restore_terminal(bool cursor_below = false) {
  if (g_terminal.tty < 0) return;
  const int saved_errno = errno;
  const std::uint64_t start = monotonic_ms();
  const int flags = ::fcntl(g_terminal.tty, F_GETFL);
  if (flags >= 0) ::fcntl(g_terminal.tty, F_SETFL, flags | O_NONBLOCK);
  write_within_budget(g_terminal.tty, g_terminal.restore, g_terminal.restore_length, start);
  if (cursor_below) write_within_budget(g_terminal.tty, g_terminal.below_the_form, g_terminal.below_length, start);
  if (flags >= 0) ::fcntl(g_terminal.tty, F_SETFL, flags);
  if (g_terminal.modes_saved) ::tcsetattr(g_terminal.tty, TCSANOW, &g_terminal.saved_modes);
  errno = saved_errno;
}

// What a signal that ends the process by itself does first.
void put_back_for_signal() { restore_terminal(true); }

void on_stop_signal(int) {
  restore_terminal(true);
  // SIGSTOP rather than SIGTSTP again: the kernel drops SIGTSTP for an
  // orphaned process group, which would leave us running on a cooked terminal.
  ::raise(SIGSTOP);  // stops here until SIGCONT
}

void on_continue(int) { signal_wake('C'); }
void on_resize(int) { signal_wake('W'); }

void install(int sig, void (*handler)(int)) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
  // Whoever started us may have left it blocked; then it would never reach
  // its handler.
  sigset_t just_it;
  sigemptyset(&just_it);
  sigaddset(&just_it, sig);
  ::sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
}

}  // namespace

// --- the backend ---------------------------------------------------------------

bool TerminalBackend::open() {
  TerminalState& t = g_terminal;
  t.tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.tty < 0) return false;
  if (::tcgetattr(t.tty, &t.saved_modes) == 0) t.modes_saved = true;
  const int below = std::snprintf(t.below_the_form, sizeof t.below_the_form, "\x1b[%d;1H\r\n", SCREEN_ROWS);
  t.below_length = below > 0 ? static_cast<std::size_t>(below) : 0;

  const TerminalEnvironment environment = terminal_environment();
  presenter_ = Presenter(traits_from_environment(environment));
  colour_complaint_ = colour_choice_complaint(environment.zarvform_colors);
  const std::string restore = presenter_.restore_sequence();
  t.restore_length = restore.copy(t.restore, sizeof t.restore);

  // Even under nohup: a terminal that hangs up has nobody left at it.
  signal_exit_install(false, put_back_for_signal);
  install(SIGTSTP, on_stop_signal);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);

  enter_raw_mode();
  check_size();
  return true;
}

void TerminalBackend::enter_raw_mode() {
  const TerminalState& t = g_terminal;
  if (t.modes_saved) {
    termios raw = t.saved_modes;
    // Every key reaches us as a code: Ctrl-C is 3, Ctrl-S 19, Ctrl-Z 26.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(t.tty, TCSADRAIN, &raw);
  }
  out_ = presenter_.setup_sequence();
  send();
}

void TerminalBackend::check_size() {
  winsize ws{};
  if (::ioctl(g_terminal.tty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    presenter_.set_size(ws.ws_col, ws.ws_row);
  else
    presenter_.invalidate();
}

bool TerminalBackend::handle_signal_bytes() {
  bool any = false;
  char what[32];
  ssize_t n;
  while ((n = ::read(signal_wake_fd(), what, sizeof what)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (what[i] != 'C' && what[i] != 'W') continue;  // an ending: the console asks for it
      if (what[i] == 'C') enter_raw_mode();
      check_size();
      any = true;
    }
  }
  return any;
}

std::uint64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

std::uint64_t TerminalBackend::now_ms() { return monotonic_ms(); }

bool TerminalBackend::read_tty(std::string& bytes) {
  TerminalState& t = g_terminal;
  if (t.hung_up) return false;
  char buffer[4096];
  const ssize_t got = ::read(t.tty, buffer, sizeof buffer);
  if (got > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  // The terminal hung up: nobody is left at it.
  t.hung_up = true;
  restore_terminal();
  console_run_ended(RunEnd::HangUp);
  return false;
}

bool TerminalBackend::wait_bytes(int timeout_ms, std::string& bytes) {
  const TerminalState& t = g_terminal;
  if (t.hung_up || signal_exit_pending()) return false;
  const int wake = signal_wake_fd();
  pollfd fds[2] = {{t.tty, POLLIN, 0}, {wake, POLLIN, 0}};
  const int n = ::poll(fds, wake >= 0 ? 2 : 1, timeout_ms);
  if (n <= 0) return false;  // timeout, or a signal broke in
  const bool repaint = wake >= 0 && (fds[1].revents & POLLIN) && handle_signal_bytes();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_tty(bytes);
  return repaint;
}

void TerminalBackend::read_rest(std::string& bytes) {
  TerminalState& t = g_terminal;
  // What the terminal held when the run was ended, without waiting for more.
  for (int i = 0; i < 64 && !t.hung_up; ++i) {
    pollfd p{t.tty, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)) || !read_tty(bytes)) break;
  }
}

void TerminalBackend::send() {
  if (!out_.empty()) write_all(g_terminal.tty, out_.data(), out_.size());
  out_.clear();
}

void TerminalBackend::present(ScreenModel& model) {
  presenter_.present(model, out_);
  send();
}

void TerminalBackend::present_last(ScreenModel& model) {
  presenter_.present_last(model, out_);
  send();
}

void TerminalBackend::ending(RunEnd end) {
  signalled_ = end == RunEnd::HangUpSignal || end == RunEnd::Terminated;
}

void TerminalBackend::end_process(int status) {
  // After a signal the shell may write "Hangup" or "Terminated": below the form.
  restore_terminal(signalled_);
  std::fflush(stdout);
  if (!colour_complaint_.empty()) std::fputs(colour_complaint_.c_str(), stderr);
  ::_exit(status);
}
