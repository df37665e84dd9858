/*
 * Picks the connection the form will run over and either attaches the console to it or reports why
 * it can't. The caller comes from a socket number in the request, from a drop file, or from
 * standard input and output. Each descriptor is checked before a backend is built on it, and the
 * time limits are settled before the attach. Every refusal goes to standard error; with a drop
 * file, a caller who can be reached is told first, over a short-lived backend.
 */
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

DoorStarted fail(const std::string& why) {
  std::fprintf(stderr, "ZARVFORM: %s\n", why.c_str());
  return {};
}

// Empty when `fd` is a connected stream socket; else what it is instead.
std::string check_socket(int fd) {
  // The checks run from general to specific, so the first that fails gives the most exact reason.
  // The last one matters because a listening or unconnected stream socket passes all the others.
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

constexpr std::uint64_t MINUTE_MS = 60 * 1000;

// The caller's limits: the drop file's minutes, else the command line's.
struct Limits {
  std::optional<std::uint64_t> time_left_ms;
  std::uint64_t idle_ms;
};

// A drop file's minutes win even when they are 0, which gives a limit of 0 ms and not an absent
// one. With neither source, time_left_ms stays empty. For example, 15 minutes become 900000 ms.
Limits limits_of(const DoorRequest& request, const std::optional<DropFile>& drop) {
  Limits l{std::nullopt, static_cast<std::uint64_t>(request.idle_minutes) * MINUTE_MS};
  if (drop)
    l.time_left_ms = static_cast<std::uint64_t>(drop->minutes_left) * MINUTE_MS;
  else if (request.minutes_left)
    l.time_left_ms = static_cast<std::uint64_t>(*request.minutes_left) * MINUTE_MS;
  return l;
}

// The console's transport for the rest of the run, once attached.
std::optional<DoorBackend> g_door;

// Both objects have static storage because the console keeps using them after this function
// returns. The order counts: the limits are built on the door, so it must exist and be started
// first, and the console gets the limits, not the bare door.
DoorStarted attach(int in_fd, int out_fd, bool telnet, const Limits& l, std::optional<DropFile> drop) {
  std::optional<DoorBackend>& door = g_door;
  static std::optional<SessionLimits> limits;
  door.emplace(in_fd, out_fd, telnet);
  door->start();
  limits.emplace(*door, l.time_left_ms, l.idle_ms);
  console_attach(&*limits);
  return {DoorStart::Attached, std::move(drop)};
}

bool stdio_open() { return ::fcntl(STDIN_FILENO, F_GETFD) >= 0 && ::fcntl(STDOUT_FILENO, F_GETFD) >= 0; }

// One line for a caller we can reach before the form starts.
void tell(int in_fd, int out_fd, bool telnet, std::string_view line) {
  DoorBackend door(in_fd, out_fd, telnet);
  door.tell_caller(line);
}

constexpr std::string_view ASCII_ONLY = "ZARVFORM needs an ANSI terminal; your terminal is set up for ASCII only.";
constexpr std::string_view BAD_DROP_FILE =
    "ZARVFORM can't start: the board's drop file is not right. Please tell the sysop.";

}  // namespace

DoorStarted door_start(const DoorRequest& request) {
  const bool stdio = request.connection == DoorConnection::Stdio;
  if (stdio && !stdio_open()) return fail("--stdio needs standard input and output connected to the caller");
  if (request.connection == DoorConnection::Socket) {
    if (const std::string bad = check_socket(request.socket_fd); !bad.empty())
      return fail("--socket " + std::to_string(request.socket_fd) + ": " + bad);
    return attach(request.socket_fd, request.socket_fd, true, limits_of(request, std::nullopt), std::nullopt);
  }
  if (request.drop_file.empty())
    return attach(STDIN_FILENO, STDOUT_FILENO, false, limits_of(request, std::nullopt), std::nullopt);

  const std::string file = "drop file " + request.drop_file;
  const DropFileResult read = read_drop_file(request.drop_file);
  if (!read.drop) {
    // Even with the file rejected, the reader may have found a telnet handle. It is used only if
    // it passes the socket check, since the number comes from a file that is already known to be
    // wrong.
    if (stdio)
      tell(STDIN_FILENO, STDOUT_FILENO, false, BAD_DROP_FILE);
    else if (read.telnet_handle >= 0 && check_socket(read.telnet_handle).empty())
      tell(read.telnet_handle, read.telnet_handle, true, BAD_DROP_FILE);
    return fail(file + ": " + read.error);
  }
  const DropFile& drop = *read.drop;
  const Limits limits = limits_of(request, drop);
  // No handle, or a local caller while standard input is no terminal: the
  // board (Synchronet's or ENiGMA's standard I/O) put the caller there.
  const bool on_stdio = stdio || drop.handle < 0 || (drop.comm_type == CommType::Local && !::isatty(STDIN_FILENO));
  if (on_stdio) {
    if (!stdio_open()) return fail(file + ": no handle on line 2, and standard input and output are not open");
    if (drop.emulation == 0) {
      tell(STDIN_FILENO, STDOUT_FILENO, false, ASCII_ONLY);
      return fail(file + ": line 10, the caller's terminal is ASCII only (emulation 0); the form needs ANSI");
    }
    return attach(STDIN_FILENO, STDOUT_FILENO, false, limits, drop);
  }
  switch (drop.comm_type) {
    // Standard input is a terminal here, as the test for on_stdio has already taken the other
    // local callers. Nothing is attached; the result leaves the console to whoever called.
    case CommType::Local: return {DoorStart::LocalTerminal, drop};
    case CommType::Serial:
      return fail(file + ": the caller is on a serial line (comm type 1); this door runs on telnet (comm type 2) only");
    case CommType::Telnet: break;
  }
  // This comes before the emulation test because that branch writes to the handle.
  if (const std::string bad = check_socket(drop.handle); !bad.empty())
    return fail(file + ": line 2, " + bad);
  if (drop.emulation == 0) {
    // The caller can be reached: they learn why the door closes at once.
    tell(drop.handle, drop.handle, true, ASCII_ONLY);
    return fail(file + ": line 10, the caller's terminal is ASCII only (emulation 0); the form needs ANSI");
  }
  return attach(drop.handle, drop.handle, true, limits, drop);
}
