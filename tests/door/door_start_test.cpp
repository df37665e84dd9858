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
#include "support/scratch_dir.h"

namespace {

std::string read_all(int fd) {
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return got;
}

// What door_start says on standard error, in a child (a door that took its
// connection would run its form there); how it ended instead when it
// didn't refuse. `caller_got`: what reached standard output, the caller of
// a door on standard I/O.
std::string refusal(const DoorRequest& request, bool stdio_closed = false, std::string* caller_got = nullptr) {
  int said_pipe[2], caller_pipe[2], keys_pipe[2];
  if (::pipe(said_pipe) != 0 || ::pipe(caller_pipe) != 0 || ::pipe(keys_pipe) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::dup2(said_pipe[1], STDERR_FILENO);
    // The caller's side is pipes, never the terminal the test runs in.
    if (caller_got) {
      ::dup2(keys_pipe[0], STDIN_FILENO);
      ::dup2(caller_pipe[1], STDOUT_FILENO);
    }
    ::close(caller_pipe[1]);
    if (stdio_closed) {
      ::close(STDIN_FILENO);
      ::close(STDOUT_FILENO);
    }
    ::_exit(door_start(request).start == DoorStart::Failed ? 0 : 99);
  }
  ::close(said_pipe[1]);
  ::close(caller_pipe[1]);
  ::close(keys_pipe[0]);
  const std::string said = read_all(said_pipe[0]);
  const std::string got = read_all(caller_pipe[0]);
  if (caller_got) *caller_got = got;
  ::close(keys_pipe[1]);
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

// A board that does the telnet itself (--stdio) or hands no socket (handle
// -1) has its caller on standard I/O: an ASCII-only caller learns there
// why the door closes, and the board gets a failure.
TEST(DoorStart, AnAsciiOnlyCallerOnStandardIoGetsTheNoticeAndTheBoardAFailure) {
  ScratchDir dir;
  const auto door32 = [](const char* handle, const char* emulation) {
    return std::string("2\r\n") + handle + "\r\n38400\r\nBoard\r\n1\r\nAnn Smith\r\nAnn\r\n50\r\n42\r\n" +
           emulation + "\r\n1\r\n";
  };
  const struct {
    const char* what;
    DoorConnection connection;
    const char* handle;
  } cases[] = {
      {"--stdio --door32", DoorConnection::Stdio, "7"},
      {"--door32, no handle", DoorConnection::DropFile, "-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorRequest request;
    request.connection = c.connection;
    request.drop_file = "door32.sys";
    write_bytes(request.drop_file, door32(c.handle, "0"));
    std::string caller_got;
    EXPECT_EQ(refusal(request, false, &caller_got),
              "ZARVFORM: drop file door32.sys: line 10, the caller's terminal is ASCII only (emulation 0); the form "
              "needs ANSI\n");
    EXPECT_EQ(caller_got, "ZARVFORM needs an ANSI terminal; your terminal is set up for ASCII only.\r\n");
    // The same caller with ANSI gets the form.
    write_bytes(request.drop_file, door32(c.handle, "1"));
    EXPECT_EQ(refusal(request, false, &caller_got).rfind("the door started", 0), 0u);
  }
}

}  // namespace
