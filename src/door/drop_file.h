// The DOOR32.SYS drop file a board writes before it starts a door: how the
// caller is connected and what the board knows about them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };

struct DropFile {
  CommType comm_type = CommType::Local;
  int handle = -1;           // the connection's inherited descriptor
  std::string real_name;     // as the board wrote them (CP437)
  std::string alias;
  int minutes_left = 0;
  int emulation = 0;         // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
  int node = 0;
};

struct DropFileResult {
  std::optional<DropFile> drop;
  std::string error;  // what is wrong, for one line on standard error
  // A bad file that still names a telnet connection (lines 1 and 2 fine):
  // where the caller could be told. -1 otherwise.
  int telnet_handle = -1;
};

// Reads the drop file's text. The lines may end in CR LF.
DropFileResult parse_drop_file(std::string_view text);

// Reads and parses the file at `path`.
DropFileResult read_drop_file(const std::string& path);
