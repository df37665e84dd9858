// A board in miniature, to try the door by hand with any telnet client:
//   door_test_board PORT DIRECTORY
// listens on 127.0.0.1:PORT and, for each caller, on the lowest free node,
// writes DIRECTORY/nodeN/DOOR32.SYS naming the caller's socket and runs
// `ZARVFORM.exe --door32 nodeN/DOOR32.SYS` in DIRECTORY (which must hold
// ZARVFORM.exe), as many callers at once as call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "support/launch.h"

namespace {

constexpr int MINUTES_LEFT = 60;

// One caller's session: the door run for them, then a word from the board.
[[noreturn]] void serve(int caller, int node, const char* directory) {
  if (::chdir(directory) != 0) ::_exit(126);
  const std::string node_dir = "node" + std::to_string(node);
  ::mkdir(node_dir.c_str(), 0755);
  const std::string drop_file = node_dir + "/DOOR32.SYS";
  {
    std::ofstream out(drop_file, std::ios::binary | std::ios::trunc);
    out << "2\r\n" << caller << "\r\n115200\r\ndoor_test_board\r\n" << node << "\r\nCaller " << node
        << "\r\nNode" << node << "\r\n100\r\n" << MINUTES_LEFT << "\r\n1\r\n" << node << "\r\n";
  }
  const pid_t door = ::fork();
  if (door == 0) {
    exec_program("./ZARVFORM.exe", {"--door32", drop_file});
    ::_exit(127);
  }
  int status = 0;
  if (door > 0) ::waitpid(door, &status, 0);
  std::printf("node %d: door ended with status %d\n", node,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  std::fflush(stdout);
  const char bye[] = "\r\nBack at the board. Bye!\r\n";
  // A caller who is already gone (a reset connection) must not take the
  // board down with a SIGPIPE.
  [[maybe_unused]] const ssize_t n = ::send(caller, bye, sizeof bye - 1, MSG_NOSIGNAL);
  ::close(caller);
  ::_exit(0);
}

}  // namespace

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
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0) {
    std::perror("door_test_board");
    return 1;
  }
  std::map<pid_t, int> node_of;  // each session's node
  for (;;) {
    const int caller = ::accept(listener, nullptr, nullptr);  // inherited by the door: no CLOEXEC
    // Nodes whose callers have gone are free again.
    for (pid_t done; (done = ::waitpid(-1, nullptr, WNOHANG)) > 0;) node_of.erase(done);
    if (caller < 0) continue;
    int node = 1;
    while (std::any_of(node_of.begin(), node_of.end(), [&](const auto& session) { return session.second == node; }))
      ++node;
    const pid_t session = ::fork();
    if (session == 0) {
      ::close(listener);
      serve(caller, node, argv[2]);
    }
    if (session > 0) node_of[session] = node;
    ::close(caller);
  }
}
