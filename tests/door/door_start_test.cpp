// What the door takes as its caller's connection: with --socket a connected
// stream socket, with --stdio an open standard input and output. The
// board's mistakes are told on standard error, before the form starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "door/door.h"

namespace {

// What door_start says on standard error, in a child (a door that took its
// connection would run its form there); how it ended instead when it
// didn't refuse.
std::string refusal(const DoorRequest& request, bool stdio_closed = false) {
  int said_pipe[2];
  if (::pipe(said_pipe) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::dup2(said_pipe[1], STDERR_FILENO);
    if (stdio_closed) {
      ::close(STDIN_FILENO);
      ::close(STDOUT_FILENO);
    }
    ::_exit(door_start(request).start == DoorStart::Failed ? 0 : 99);
  }
  ::close(said_pipe[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(said_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(said_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the door started (status " + std::to_string(status) + ")";
  return said;
}

TEST(DoorStart, ASocketThatIsNoCallersConnectionIsRefusedWithItsReason) {
  const auto listening = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 1) != 0) ADD_FAILURE();
    return fd;
  };
  const auto datagram = [] {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) ADD_FAILURE();
    ::close(pair[1]);
    return pair[0];
  };
  const struct {
    const char* what;
    int fd;
    std::string says;
  } cases[] = {
      {"never connected", ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "is not a connected socket"},
      {"listening", listening(), "is not a connected socket"},
      {"datagrams", datagram(), "is not a stream socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0);
    DoorRequest request;
    request.connection = DoorConnection::Socket;
    request.socket_fd = c.fd;
    const std::string said = refusal(request);
    EXPECT_EQ(said, "ZARVFORM: --socket " + std::to_string(c.fd) + ": descriptor " + std::to_string(c.fd) + " " +
                        c.says + "\n");
    ::close(c.fd);
  }
}

TEST(DoorStart, StdioWithoutStandardInputAndOutputIsRefused) {
  const DoorRequest stdio;
  EXPECT_EQ(refusal(stdio, true), "ZARVFORM: --stdio needs standard input and output connected to the caller\n");
}

}  // namespace
