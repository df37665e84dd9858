// Makes a UTF-8 terminal window a BBS terminal for trying the door by hand:
//   cp437_caller telnet 127.0.0.1 2323
// runs the command in a pseudo-terminal and shows what it prints as CP437
// (the way a BBS terminal reads a door's bytes), and passes typed keys on
// in CP437, as a BBS terminal sends them.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/cp437_stream.h"

namespace {

volatile sig_atomic_t g_resized = 0;

void on_resize(int) { g_resized = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cp437_caller COMMAND [ARGUMENT...]\n");
    return 2;
  }
  winsize ws{};
  ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, ws.ws_col ? &ws : nullptr);
  if (pid < 0) return 1;
  if (pid == 0) {
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  termios saved{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
  }
  // A resized window is passed on to the command's terminal, so that a
  // telnet client tells the door the new size.
  struct sigaction sa{};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, nullptr);  // no SA_RESTART: poll returns at once
  Cp437Stream stream;
  Cp437Keys keys;
  char buffer[4096];
  for (;;) {
    if (g_resized) {
      g_resized = 0;
      if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) ::ioctl(master, TIOCSWINSZ, &ws);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string typed = keys.encode({buffer, static_cast<std::size_t>(n)});
      if (::write(master, typed.data(), typed.size()) < 0) break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string utf8 = stream.decode({buffer, static_cast<std::size_t>(n)});
      if (::write(STDOUT_FILENO, utf8.data(), utf8.size()) < 0) break;
    }
  }
  if (tty) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
