// Starting as a door: the caller's connection opened and checked, and the
// console put on it. Every way this can fail says why in one line on
// standard error (and to the caller, where they can be reached).
#pragma once

#include <optional>
#include <string>

#include "door/drop_file.h"
#include "door/session_limits.h"

// Where the caller is.
enum class DoorConnection {
  DropFile,  // as the board's DOOR32.SYS says: a socket it hands us, or (no handle) standard I/O
  Socket,    // a connected telnet socket we inherited
  Stdio,     // standard input and output; the board does the telnet
};

// A door run, as the command line asks for it.
struct DoorRequest {
  DoorConnection connection = DoorConnection::Stdio;
  // The board's DOOR32.SYS: with DropFile the connection, the caller's names
  // and minutes; with Stdio only the names and minutes. Empty: none.
  std::string drop_file;
  int socket_fd = -1;                 // Socket
  std::optional<int> minutes_left;    // without a drop file: the caller's time; none for no limit
  int idle_minutes = DEFAULT_IDLE_MINUTES;

  static constexpr int DEFAULT_IDLE_MINUTES = static_cast<int>(SessionLimits::IDLE_LIMIT_MS / (60 * 1000));
};

enum class DoorStart {
  Attached,        // the console runs on the caller's connection
  LocalTerminal,   // the drop file says the caller sits at this terminal
  Failed,          // said why; end with DOOR_FAILED_STATUS
};

struct DoorStarted {
  DoorStart start = DoorStart::Failed;
  std::optional<DropFile> drop;  // the board's drop file, where there is one
};

inline constexpr int DOOR_FAILED_STATUS = 1;

DoorStarted door_start(const DoorRequest& request);
