#include "app/command_line.h"

#include <charconv>
#include <string_view>

const char USAGE[] =
    "Usage: ZARVFORM.exe [--window | --door32 FILE | --socket FD | --stdio]\n"
    "  (no option)    fill in the form in this terminal\n"
    "  --window       fill in the form in a window of its own, on the PC's VGA text screen\n"
    "  --door32 FILE  run as a door for a board's caller, from its DOOR32.SYS drop file\n"
    "  --socket FD    run as a door on the caller's connected telnet socket, descriptor FD\n"
    "  --stdio        run as a door on standard input and output (raw bytes, the board does telnet)\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

namespace {

CommandLine bad(std::string error) {
  CommandLine c;
  c.mode = RunMode::Bad;
  c.error = std::move(error);
  return c;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool wants_value = arg == "--door32" || arg == "--socket";
    if (!wants_value && has_value) return bad("option " + std::string(arg) + " takes no value");
    if (wants_value && !has_value) {
      if (i + 1 >= argc) return bad("option " + std::string(arg) + " needs a value");
      value = argv[++i];
    }

    if (arg == "--help") {
      c.mode = RunMode::Help;
      return c;
    }
    if (arg == "--version") {
      c.mode = RunMode::Version;
      return c;
    }
    RunMode mode;
    if (arg == "--door32") {
      if (value.empty()) return bad("option --door32 needs the drop file's path");
      mode = RunMode::Door32;
      c.drop_file = std::string(value);
    } else if (arg == "--socket") {
      int fd = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fd);
      if (value.empty() || ec != std::errc{} || end != value.data() + value.size() || fd < 0)
        return bad("option --socket needs a descriptor number, not \"" + std::string(value) + "\"");
      mode = RunMode::Socket;
      c.socket_fd = fd;
    } else if (arg == "--stdio") {
      mode = RunMode::Stdio;
    } else if (arg == "--window") {
      mode = RunMode::Window;
    } else {
      return bad("unknown option \"" + std::string(argv[i]) + "\"");
    }
    if (c.mode != RunMode::Terminal) return bad("only one of --window, --door32, --socket and --stdio at a time");
    c.mode = mode;
  }
  return c;
}
