// What --socket takes: a connected stream socket, and nothing else. The
// board's mistakes are told on standard error, before the form starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "door/door.h"

namespace {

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
    // In a child: a door that took the socket would run its form on it.
    int said_pipe[2];
    ASSERT_EQ(::pipe(said_pipe), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(said_pipe[1], STDERR_FILENO);
      DoorRequest request;
      request.connection = DoorConnection::Socket;
      request.socket_fd = c.fd;
      ::_exit(door_start(request).start == DoorStart::Failed ? 0 : 99);
    }
    ::close(said_pipe[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(said_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(said_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the door started, status " << status;
    EXPECT_EQ(said, "ZARVFORM: --socket " + std::to_string(c.fd) + ": descriptor " + std::to_string(c.fd) + " " +
                        c.says + "\n");
    ::close(c.fd);
  }
}

}  // namespace
