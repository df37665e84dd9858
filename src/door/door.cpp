#include "door/door.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/console.h"
#include "door/door_backend.h"
#include "door/drop_file.h"
#include "door/session_limits.h"

namespace {

DoorStart fail(const std::string& why) {
  std::fprintf(stderr, "ZARVFORM: %s\n", why.c_str());
  return DoorStart::Failed;
}

// Empty when `fd` is a connected stream socket; else what it is instead.
std::string check_socket(int fd) {
  const std::string name = "descriptor " + std::to_string(fd);
  if (::fcntl(fd, F_GETFD) < 0) return name + " is not open";
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return name + " is not a socket";
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
    return name + " is not a stream socket";
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    return name + " is not a connected socket";
  return {};
}

DoorStart attach(int in_fd, int out_fd, bool telnet, std::optional<std::uint64_t> time_left_ms) {
  static std::optional<DoorBackend> door;
  static std::optional<SessionLimits> limits;
  door.emplace(in_fd, out_fd, telnet);
  door->start();
  limits.emplace(*door, time_left_ms);
  console_attach(&*limits);
  return DoorStart::Attached;
}

}  // namespace

DoorStart door_start(const DoorRequest& request) {
  switch (request.connection) {
    case DoorConnection::Stdio:
      if (::fcntl(STDIN_FILENO, F_GETFD) < 0 || ::fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return fail("--stdio needs standard input and output connected to the caller");
      return attach(STDIN_FILENO, STDOUT_FILENO, false, std::nullopt);

    case DoorConnection::Socket:
      if (const std::string bad = check_socket(request.socket_fd); !bad.empty())
        return fail("--socket " + std::to_string(request.socket_fd) + ": " + bad);
      return attach(request.socket_fd, request.socket_fd, true, std::nullopt);

    case DoorConnection::DropFile: break;
  }

  const std::string file = "drop file " + request.drop_file;
  const DropFileResult read = read_drop_file(request.drop_file);
  if (!read.drop) {
    if (read.telnet_handle >= 0 && check_socket(read.telnet_handle).empty()) {
      DoorBackend door(read.telnet_handle, read.telnet_handle, true);
      door.tell_caller("ZARVFORM can't start: the board's drop file is not right. Please tell the sysop.");
    }
    return fail(file + ": " + read.error);
  }
  const DropFile& drop = *read.drop;
  switch (drop.comm_type) {
    case CommType::Local: return DoorStart::LocalTerminal;
    case CommType::Serial:
      return fail(file + ": the caller is on a serial line (comm type 1); this door runs on telnet (comm type 2) only");
    case CommType::Telnet: break;
  }
  if (const std::string bad = check_socket(drop.handle); !bad.empty())
    return fail(file + ": line 2, " + bad);
  if (drop.emulation == 0) {
    // The caller can be reached: they learn why the door closes at once.
    DoorBackend door(drop.handle, drop.handle, true);
    door.tell_caller("ZARVFORM needs an ANSI terminal; your terminal is set up for ASCII only.");
    return fail(file + ": line 10, the caller's terminal is ASCII only (emulation 0); the form needs ANSI");
  }
  return attach(drop.handle, drop.handle, true, static_cast<std::uint64_t>(drop.minutes_left) * 60 * 1000);
}
