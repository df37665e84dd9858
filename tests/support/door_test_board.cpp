// A board in miniature, to try the door by hand with any telnet client:
//   door_test_board PORT DIRECTORY
// listens on 127.0.0.1:PORT and runs `ZARVFORM.exe --socket FD` in
// DIRECTORY (which must hold ZARVFORM.exe) for each caller, one at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: door_test_board PORT DIRECTORY\n");
    return 2;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0) {
    std::perror("door_test_board");
    return 1;
  }
  for (;;) {
    const int caller = ::accept(listener, nullptr, nullptr);  // inherited by the door: no CLOEXEC
    if (caller < 0) continue;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(argv[2]) != 0) ::_exit(126);
      const std::string fd = std::to_string(caller);
      ::execl("./ZARVFORM.exe", "ZARVFORM.exe", "--socket", fd.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::printf("door ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    std::fflush(stdout);
    const char bye[] = "\r\nBack at the board. Bye!\r\n";
    // A caller who is already gone (a reset connection) must not take the
    // board down with a SIGPIPE: the next caller still wants in.
    [[maybe_unused]] const ssize_t n = ::send(caller, bye, sizeof bye - 1, MSG_NOSIGNAL);
    ::close(caller);
  }
}
