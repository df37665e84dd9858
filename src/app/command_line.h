// What the command line asks for: the form in this terminal or in a window
// of its own, or a door run for a board's caller.
#pragma once

#include <string>

#include "door/door.h"

enum class RunMode { Terminal, Window, Door, Help, Version, Bad };

struct CommandLine {
  RunMode mode = RunMode::Terminal;
  DoorRequest door;   // RunMode::Door: the connection and the caller's limits
  std::string error;  // RunMode::Bad: what was wrong, one line
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The short help, as --help prints it and a bad command line follows, for
// the program started as `argv0`: it is named by the base name it was
// started by (zarvform installed, ZARVFORM.exe in the build tree).
std::string usage(const char* argv0);
