// Starting as a door: the caller's connection opened and checked, and the
// console put on it. Every way this can fail says why in one line on
// standard error (and to the caller, where they can be reached).
#pragma once

#include <string>

enum class DoorConnection { DropFile, Socket, Stdio };

struct DoorRequest {
  DoorConnection connection = DoorConnection::Stdio;
  std::string drop_file;  // DropFile
  int socket_fd = -1;     // Socket
};

enum class DoorStart {
  Attached,        // the console runs on the caller's connection
  LocalTerminal,   // the drop file says the caller sits at this terminal
  Failed,          // said why; end with DOOR_FAILED_STATUS
};

inline constexpr int DOOR_FAILED_STATUS = 1;

DoorStart door_start(const DoorRequest& request);
