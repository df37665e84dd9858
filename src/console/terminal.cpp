#include "console/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/screen_model.h"

// --- what the signal handlers may touch -------------------------------------
// Handlers only use these, write(), tcsetattr() and raise(): all
// async-signal-safe.

namespace {

int g_tty = -1;
termios g_saved_modes{};
bool g_modes_saved = false;
int g_signal_pipe[2] = {-1, -1};
char g_restore[64] = {};
std::size_t g_restore_length = 0;
volatile sig_atomic_t g_raw = 0;

void write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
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

void restore_terminal() {
  if (g_tty < 0) return;
  const int saved_errno = errno;
  write_all(g_tty, g_restore, g_restore_length);
  if (g_modes_saved) ::tcsetattr(g_tty, TCSADRAIN, &g_saved_modes);
  g_raw = 0;
  errno = saved_errno;
}

void notify_loop(char what) {
  const int saved_errno = errno;
  if (g_signal_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &what, 1);
  }
  errno = saved_errno;
}

void on_fatal_signal(int sig) {
  restore_terminal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_stop_signal(int) {
  restore_terminal();
  // SIGSTOP rather than SIGTSTP again: the kernel drops SIGTSTP for an
  // orphaned process group, which would leave us running on a cooked terminal.
  ::raise(SIGSTOP);  // stops here until SIGCONT
}

void on_continue(int) { notify_loop('C'); }
void on_resize(int) { notify_loop('W'); }

void install(int sig, void (*handler)(int)) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

// --- the backend ---------------------------------------------------------------

bool TerminalBackend::open() {
  g_tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_tty < 0) return false;
  if (::tcgetattr(g_tty, &g_saved_modes) == 0) g_modes_saved = true;
  if (::pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_signal_pipe[0] = g_signal_pipe[1] = -1;

  renderer_ = Renderer(traits_from_environment(std::getenv("TERM"), std::getenv("COLORTERM")));
  const std::string restore = renderer_.restore_sequence();
  g_restore_length = restore.copy(g_restore, sizeof g_restore);

  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    install(sig, on_fatal_signal);
  install(SIGTSTP, on_stop_signal);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);

  enter_raw_mode();
  check_size();
  return true;
}

void TerminalBackend::enter_raw_mode() {
  if (!g_modes_saved) return;
  termios raw = g_saved_modes;
  // Every key reaches us as a code: Ctrl-C is 3, Ctrl-S 19, Ctrl-Z 26.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(g_tty, TCSADRAIN, &raw);
  g_raw = 1;
  send(renderer_.setup_sequence());
}

void TerminalBackend::check_size() {
  winsize ws{};
  if (::ioctl(g_tty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
  }
  too_small_ = columns_ < SCREEN_COLUMNS || rows_ < SCREEN_ROWS;
  notice_shown_ = false;
  renderer_.invalidate();  // any resize repaints whole
}

void TerminalBackend::handle_signal_bytes() {
  char what[32];
  ssize_t n;
  while ((n = ::read(g_signal_pipe[0], what, sizeof what)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (what[i] == 'C') enter_raw_mode();
      check_size();
    }
  }
}

std::uint64_t TerminalBackend::now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void TerminalBackend::wait_input(int timeout_ms, std::string& bytes) {
  pollfd fds[2] = {{g_tty, POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
  const int n = ::poll(fds, g_signal_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (n <= 0) return;  // timeout, or a signal broke in
  if (g_signal_pipe[0] >= 0 && (fds[1].revents & POLLIN)) handle_signal_bytes();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[4096];
    const ssize_t got = ::read(g_tty, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The terminal hung up: nobody is left to fill in the form.
      restore_terminal();
      ::_exit(129);
    }
  }
}

void TerminalBackend::send(const std::string& bytes) { write_all(g_tty, bytes.data(), bytes.size()); }

void TerminalBackend::present(ScreenModel& model) {
  if (too_small_) {
    // The program goes on with its model; the terminal asks for room and is
    // repainted whole once it has it.
    model.pending_bells = 0;
    if (notice_shown_) return;
    out_ = "\x1b[0m\x1b[H\x1b[2J";
    out_ += "ZARVFORM needs a terminal of at least 80x25 (this one is " + std::to_string(columns_) +
            "x" + std::to_string(rows_) + ").";
    send(out_);
    notice_shown_ = true;
    return;
  }
  out_.clear();
  renderer_.render(model, out_);
  if (!out_.empty()) send(out_);
}

void TerminalBackend::end_process(int status) {
  restore_terminal();
  std::fflush(stdout);
  ::_exit(status);
}
