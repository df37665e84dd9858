// What the command line asks for: the form in this terminal or in a window
// of its own, or a door run for a board's caller.
#pragma once

#include <string>

enum class RunMode { Terminal, Window, Door32, Socket, Stdio, Help, Version, Bad };

struct CommandLine {
  RunMode mode = RunMode::Terminal;
  std::string drop_file;  // --door32
  int socket_fd = -1;     // --socket
  std::string error;      // RunMode::Bad: what was wrong, one line
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The short help, as --help prints it and a bad command line follows.
extern const char USAGE[];
