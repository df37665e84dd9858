// The DOOR32.SYS drop file a board writes before it starts a door: how the
// caller is connected and what the board knows about them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

struct DropFile {
  CommType comm_type = CommType::Local;
  int handle = -1;           // the connection's inherited descriptor; -1 none (standard I/O)
  std::string real_name;     // as the board wrote them (CP437)
  std::string alias;
  int minutes_left = 0;
  int emulation = 0;         // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
  int node = 0;              // 0: the board didn't say
};

struct DropFileResult {
  std::optional<DropFile> drop;
  std::string error;  // what is wrong, for one line on standard error
  // A bad file that still names a telnet connection (lines 1 and 2 fine):
  // where the caller could be told. -1 otherwise.
  int telnet_handle = -1;
};

// Reads the drop file's text: lines ending in LF or CR LF, a byte-order mark
// and blanks around a number allowed, and the node's line (11) may be left
// out. A line the door needs (1, 2, 9, 10) missing or not a number is an
// error.
DropFileResult parse_drop_file(std::string_view text);

// Reads and parses the file at `path`; anything but a regular file is
// refused before it is opened, so a FIFO can't keep us waiting.
DropFileResult read_drop_file(const std::string& path);
