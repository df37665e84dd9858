// What the command line asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// Hands argument lists to parse_command_line and checks the mode, the door request or the error
// text that comes back. The parse helper puts a program name ahead of each list, so the tests
// write only the options. The help test calls usage directly instead, because there the program
// name is itself the input. Apart from the short check of modes, the tests walk tables of cases,
// and a trace names the case that failed.
CommandLine parse(std::vector<const char*> args) {
  // The list is a copy, so the insert leaves the caller's alone. An empty list still goes in with
  // a count of 1.
  args.insert(args.begin(), "ZARVFORM.exe");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, EachWayToStart) {
  EXPECT_EQ(parse({}).mode, RunMode::Terminal);
  EXPECT_EQ(parse({"--window"}).mode, RunMode::Window);
  EXPECT_EQ(parse({"--help"}).mode, RunMode::Help);
  EXPECT_EQ(parse({"--version"}).mode, RunMode::Version);
  // Help wins over a door option given before it, although --stdio alone selects Door.
  EXPECT_EQ(parse({"--stdio", "--help"}).mode, RunMode::Help);
}

// The help names the program by the name it was started by, its second
// line kept under the first's options.
TEST(CommandLine, HelpNamesTheProgramAsItWasStarted) {
  const struct {
    const char* argv0;
    // What follows the last slash, with any extension kept; an empty or null argv0 falls back to
    // "zarvform".
    const char* name;
  } cases[] = {{"/usr/bin/zarvform", "zarvform"}, {"./ZARVFORM.exe", "ZARVFORM.exe"},
               {"zarvform", "zarvform"}, {"", "zarvform"}, {nullptr, "zarvform"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv0 ? c.argv0 : "(no argv[0])");
    const std::string help = usage(c.argv0);
    const std::string prefix = "Usage: " + std::string(c.name) + " ";
    EXPECT_TRUE(help.starts_with(prefix + "[--window | --door32 FILE")) << help;
    // The indent equals the prefix's width: "Usage: zarvform " is 7 + 8 + 1 = 16 characters, so 16
    // blanks.
    const std::string second = std::string(prefix.size(), ' ') + "[--minutes N] [--idle-minutes N]\n";
    EXPECT_EQ(help.substr(help.find('\n') + 1, second.size()), second) << help;
    EXPECT_NE(help.find("The manual: man zarvform"), std::string::npos);
  }
}

// Every board's route, as one door request.
TEST(CommandLine, EachDoorRouteIsOneRequest) {
  struct Case {
    std::vector<const char*> args;
    DoorConnection connection;
    std::string drop_file;
    // -1 stands for no socket, since 0 is a descriptor that can be asked for.
    int socket_fd;
    // Empty when --minutes wasn't given, which differs from a given 0.
    std::optional<int> minutes;
    int idle_minutes;
  };
  const Case cases[] = {
      {{"--door32", "/bbs/node3/door32.sys"}, DoorConnection::DropFile, "/bbs/node3/door32.sys", -1, {}, 5},
      {{"--door32=door32.sys"}, DoorConnection::DropFile, "door32.sys", -1, {}, 5},
      {{"--socket", "5"}, DoorConnection::Socket, "", 5, {}, 5},
      {{"--socket=0"}, DoorConnection::Socket, "", 0, {}, 5},
      {{"--stdio"}, DoorConnection::Stdio, "", -1, {}, 5},
      // Synchronet's and ENiGMA's standard I/O, with their drop file.
      {{"--stdio", "--door32", "DOOR32.SYS"}, DoorConnection::Stdio, "DOOR32.SYS", -1, {}, 5},
      {{"--door32", "DOOR32.SYS", "--stdio"}, DoorConnection::Stdio, "DOOR32.SYS", -1, {}, 5},
      {{"--socket", "7", "--minutes", "30", "--idle-minutes=2"}, DoorConnection::Socket, "", 7, 30, 2},
      {{"--stdio", "--minutes=0"}, DoorConnection::Stdio, "", -1, 0, 5},
      {{"--idle-minutes", "10", "--door32", "d.sys"}, DoorConnection::DropFile, "d.sys", -1, {}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine r = parse(c.args);
    // Stops the whole test at the first refused line and prints the parser's reason; the later
    // cases don't run.
    ASSERT_EQ(r.mode, RunMode::Door) << r.error;
    EXPECT_EQ(r.door.connection, c.connection);
    EXPECT_EQ(r.door.drop_file, c.drop_file);
    EXPECT_EQ(r.door.socket_fd, c.socket_fd);
    EXPECT_EQ(r.door.minutes_left, c.minutes);
    EXPECT_EQ(r.door.idle_minutes, c.idle_minutes);
  }
}

// Socket numbers must be whole, not negative and within int's range: "3x", "-1" and "99999999999"
// are each refused. Minutes may be 0, but idle minutes start from 1.
TEST(CommandLine, BadOnesSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    std::string says;
  } cases[] = {
      {{"--colour"}, "unknown option \"--colour\""},
      {{"door32.sys"}, "unknown option \"door32.sys\""},
      {{"-h"}, "unknown option"},
      {{"--door32"}, "--door32 needs a value"},
      {{"--door32="}, "--door32 needs the drop file"},
      {{"--socket"}, "--socket needs a value"},
      {{"--socket", "five"}, "descriptor number, not \"five\""},
      {{"--socket", "-1"}, "descriptor number"},
      {{"--socket", "3x"}, "descriptor number"},
      {{"--socket", "99999999999"}, "descriptor number"},
      {{"--stdio=1"}, "--stdio takes no value"},
      {{"--stdio", "--socket", "3"}, "only one of"},
      {{"--door32", "a", "--door32", "b"}, "only one --door32"},
      {{"--socket", "3", "--door32", "a"}, "don't go together"},
      {{"--minutes", "5"}, "go with a door"},
      {{"--idle-minutes", "5"}, "go with a door"},
      {{"--door32", "a", "--minutes", "5"}, "the drop file has the caller's minutes"},
      {{"--stdio", "--minutes", "-1"}, "--minutes needs a number of minutes"},
      {{"--stdio", "--minutes", "ten"}, "not \"ten\""},
      {{"--stdio", "--idle-minutes", "0"}, "from 1"},
      {{"--stdio", "--idle-minutes"}, "needs a value"},
      {{"--stdio", "--minutes=1", "--minutes=2"}, "only one --minutes"},
      {{"--window", "--stdio"}, "doesn't go with a door"},
      {{"--window=yes"}, "--window takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine r = parse(c.args);
    EXPECT_EQ(r.mode, RunMode::Bad);
    // Only a piece of the message is compared, so the wording around it can change without
    // breaking the case.
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace
