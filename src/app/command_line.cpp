/*
 * Turns argv into one CommandLine whose mode says what to run. parse_command_line goes through the
 * options from left to right; take_door_option checks each door option, writes it into the
 * DoorRequest and notes in Seen that it was given. Rules about combinations wait until the last
 * option is read, so door options may come in any order among themselves. The first error found
 * ends the parse and leaves through bad() with its one-line text.
 */
#include "app/command_line.h"

#include <charconv>
#include <string>
#include <string_view>

namespace {

// The help after its first two lines, which name the program.
const char OPTIONS_HELP[] =
    "  (no option)       fill in the form in this terminal\n"
    "  --window          fill in the form in a window of its own, on the PC's VGA text screen\n"
    "  --door32 FILE     run as a door for a board's caller, from its DOOR32.SYS drop file\n"
    "  --socket FD       run as a door on the caller's connected telnet socket, descriptor FD\n"
    "  --stdio           run as a door on standard input and output (raw bytes, the board does telnet);\n"
    "                    with --door32, the caller's names and minutes come from the drop file\n"
    "  --minutes N       the caller's minutes left (--socket, --stdio; else the drop file's, or no limit)\n"
    "  --idle-minutes N  end the form after N minutes without a key (default 5)\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "The manual: man zarvform (zarvform(1)).\n";

// Starts from a fresh CommandLine, so nothing read from earlier options goes out with the error.
CommandLine bad(std::string error) {
  CommandLine c;
  c.mode = RunMode::Bad;
  c.error = std::move(error);
  return c;
}

// A whole decimal number of at least `least`.
bool whole_number(std::string_view text, int least, int& value) {
  // from_chars stops at the first character that isn't part of the number, so its end must be the
  // text's end: "12x" is refused, as are "+5", " 5" and a number too big for int. `value` may have
  // been written even when this returns false: "12x" leaves 12 there.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && value >= least;
}

}  // namespace

namespace {

// What the options seen so far have given.
struct Seen {
  // Kept apart from door.connection, which --door32 sets too: a drop file alone must not count as
  // one of these two.
  bool connection = false;  // --socket or --stdio
  bool minutes = false, idle = false;
  bool window = false;
};

bool door_option(std::string_view arg) {
  return arg == "--door32" || arg == "--socket" || arg == "--stdio" || arg == "--minutes" || arg == "--idle-minutes";
}

// One door option (door_option) into `door`; an error, or empty.
std::string take_door_option(std::string_view arg, std::string_view value, Seen& seen, DoorRequest& door) {
  if (arg == "--door32") {
    if (value.empty()) return "option --door32 needs the drop file's path";
    if (!door.drop_file.empty()) return "only one --door32 at a time";
    door.drop_file = std::string(value);
    // An explicit connection wins in both orders: after --stdio this leaves it alone, and a
    // --stdio that comes later overwrites DropFile.
    if (!seen.connection) door.connection = DoorConnection::DropFile;
    return {};
  }
  if (arg == "--socket" || arg == "--stdio") {
    if (seen.connection) return "only one of --socket and --stdio at a time";
    seen.connection = true;
    if (arg == "--stdio") {
      door.connection = DoorConnection::Stdio;
      return {};
    }
    int fd = -1;
    if (!whole_number(value, 0, fd)) return "option --socket needs a descriptor number, not \"" + std::string(value) + "\"";
    door.connection = DoorConnection::Socket;
    door.socket_fd = fd;
    return {};
  }
  // --minutes or --idle-minutes
  const bool idle = arg == "--idle-minutes";
  int minutes = 0;
  // --minutes 0 passes and --idle-minutes 0 doesn't. from_chars reads a minus sign, so it is the
  // lower limit that refuses -1.
  if (!whole_number(value, idle ? 1 : 0, minutes))
    return "option " + std::string(arg) + " needs a number of minutes" + (idle ? " from 1" : "") + ", not \"" +
           std::string(value) + "\"";
  bool& given = idle ? seen.idle : seen.minutes;
  if (given) return "only one " + std::string(arg) + " at a time";
  given = true;
  if (idle)
    door.idle_minutes = minutes;
  else
    door.minutes_left = minutes;
  return {};
}

// Whether the options go together; an error, or empty.
std::string check_together(const CommandLine& c, const Seen& seen) {
  const DoorRequest& door = c.door;
  if (door.connection == DoorConnection::Socket && !door.drop_file.empty())
    return "--socket and --door32 don't go together: the drop file names the socket itself";
  // True when only minutes options were given, as in "--minutes 30".
  if (!seen.connection && door.drop_file.empty())
    return "--minutes and --idle-minutes go with a door: --door32, --socket or --stdio";
  if (seen.minutes && !door.drop_file.empty())
    return "--minutes goes with --socket or --stdio alone: with --door32 the drop file has the caller's minutes";
  return {};
}

}  // namespace

std::string usage(const char* argv0) {
  std::string_view name = argv0 ? argv0 : "";
  // "/usr/bin/zarvform" gives "zarvform"; a null argv0 or one ending in a slash leaves nothing,
  // and the fallback name stands in.
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty()) name = "zarvform";
  const std::string head = "Usage: " + std::string(name) + " ";
  return head + "[--window | --door32 FILE | --socket FD | --stdio [--door32 FILE]]\n" +
         std::string(head.size(), ' ') + "[--minutes N] [--idle-minutes N]\n" + OPTIONS_HELP;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine c;
  Seen seen;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    // Splits at the first '=', so "--door32=a=b" has the value "a=b".
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool wants_value = arg == "--door32" || arg == "--socket" || arg == "--minutes" || arg == "--idle-minutes";
    if (!wants_value && has_value) return bad("option " + std::string(arg) + " takes no value");
    if (wants_value && !has_value) {
      if (i + 1 >= argc) return bad("option " + std::string(arg) + " needs a value");
      // Moving i on keeps the loop from reading the value as an option of its own.
      value = argv[++i];
    }

    // Later arguments go unread: "--help --bogus" shows the help, while "--bogus --help" is an
    // error.
    if (arg == "--help" || arg == "--version") {
      c.mode = arg == "--help" ? RunMode::Help : RunMode::Version;
      return c;
    }
    if (arg == "--window") {
      seen.window = true;
      continue;
    }
    if (!door_option(arg)) return bad("unknown option \"" + std::string(argv[i]) + "\"");
    if (const std::string error = take_door_option(arg, value, seen, c.door); !error.empty()) return bad(error);
    c.mode = RunMode::Door;
  }
  // Decided after the loop so that "--window --stdio" and "--stdio --window" are both refused.
  if (seen.window) {
    if (c.mode == RunMode::Door) return bad("--window doesn't go with a door's options: a caller has no window here");
    c.mode = RunMode::Window;
  }
  if (c.mode != RunMode::Door) return c;
  if (const std::string error = check_together(c, seen); !error.empty()) return bad(error);
  return c;
}
