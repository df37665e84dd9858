// What the command line asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "ZARVFORM.exe");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, EachWayToStart) {
  EXPECT_EQ(parse({}).mode, RunMode::Terminal);
  const CommandLine door32 = parse({"--door32", "/bbs/node3/door32.sys"});
  EXPECT_EQ(door32.mode, RunMode::Door32);
  EXPECT_EQ(door32.drop_file, "/bbs/node3/door32.sys");
  EXPECT_EQ(parse({"--door32=door32.sys"}).drop_file, "door32.sys");
  const CommandLine socket = parse({"--socket", "5"});
  EXPECT_EQ(socket.mode, RunMode::Socket);
  EXPECT_EQ(socket.socket_fd, 5);
  EXPECT_EQ(parse({"--socket=0"}).socket_fd, 0);
  EXPECT_EQ(parse({"--stdio"}).mode, RunMode::Stdio);
  EXPECT_EQ(parse({"--window"}).mode, RunMode::Window);
  EXPECT_EQ(parse({"--help"}).mode, RunMode::Help);
  EXPECT_EQ(parse({"--version"}).mode, RunMode::Version);
  EXPECT_EQ(parse({"--stdio", "--help"}).mode, RunMode::Help);
}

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
      {{"--door32", "a", "--door32", "b"}, "only one of"},
      {{"--window", "--stdio"}, "only one of"},
      {{"--window=yes"}, "--window takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine r = parse(c.args);
    EXPECT_EQ(r.mode, RunMode::Bad);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace
