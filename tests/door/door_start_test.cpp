// What the door takes as its caller's connection: with --socket a connected
// stream socket, with --stdio an open standard input and output. The
// board's mistakes are told on standard error, before the form starts.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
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
    const std::string ansi = refusal(request, false, &caller_got);
    EXPECT_TRUE(ansi.starts_with("the door started")) << ansi;
  }
}

// A caller on a socket is reached there: the door needs no standard input
// or output (a board may start it with them closed), and a bad drop file is
// told to the caller on its handle, whichever descriptor that is, 0 too.
TEST(DoorStart, ADoorOnASocketNeedsNoStandardIo) {
  ScratchDir dir;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const int handle = ::fcntl(pair[0], F_DUPFD, 10);  // inherited, as a board hands it
  ASSERT_GE(handle, 10);
  const auto door32 = [](int fd, const char* minutes) {
    return "2\r\n" + std::to_string(fd) + "\r\n38400\r\nBoard\r\n1\r\nAnn Smith\r\nAnn\r\n50\r\n" + minutes +
           "\r\n1\r\n1\r\n";
  };
  DoorRequest socket;
  socket.connection = DoorConnection::Socket;
  socket.socket_fd = handle;
  const std::string on_socket = refusal(socket, true);
  EXPECT_TRUE(on_socket.starts_with("the door started")) << "--socket: " << on_socket;
  DoorRequest drop;
  drop.connection = DoorConnection::DropFile;
  drop.drop_file = "door32.sys";
  write_bytes(drop.drop_file, door32(handle, "42"));
  const std::string on_handle = refusal(drop, true);
  EXPECT_TRUE(on_handle.starts_with("the door started")) << "--door32: " << on_handle;

  // The caller's socket on descriptor 0, the drop file bad.
  write_bytes(drop.drop_file, door32(0, "many"));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(handle, STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::_exit(door_start(drop).start == DoorStart::Failed ? 0 : 99);
  }
  ::close(handle);
  ::close(pair[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string caller_got = read_all(pair[1]);
  EXPECT_NE(caller_got.find("ZARVFORM can't start: the board's drop file is not right. Please tell the sysop.\r\n"),
            std::string::npos)
      << caller_got;
}

}  // namespace
