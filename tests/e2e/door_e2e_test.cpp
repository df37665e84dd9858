// The real ZARVFORM.exe as a board runs it for a caller: the test is the
// board (connection, drop file, scratch directory) and the caller's BBS
// terminal (telnet, CP437, libvterm).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "appfile/application_file.h"
#include "console/cp437.h"
#include "console/renderer.h"
#include "data/screen_image.h"
#include "support/door_caller.h"
#include "support/launch.h"
#include "support/screen_expectations.h"
#include "support/scratch_dir.h"

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr int TELNET_WILL_ = 251, TELNET_DO_ = 253;

// Entries of the run directory besides the program's own link.
std::vector<std::string> left_behind(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "ZARVFORM.exe") names.push_back(e.path().filename());
  return names;
}

struct LinkCase {
  const char* name;
  DoorLink link;
  const char* f1;         // as this caller's terminal sends it
  std::string_view enter;
  const char* backspace;
  // All twelve answers, typed ahead a whole answer at a time; otherwise
  // those up to the Boardname (the CP437 letter and the file's name among
  // them), a key at a time: what the other fields do is no link's own.
  bool full_fill;
};

const LinkCase LINKS[] = {
    {"Door32", DoorLink::Door32, "\x1bOP", "\r\n", "\x08", true},
    {"Socket", DoorLink::Socket, "\x1b[11~", "\r", "\x7f", false},  // in binary, as the door asks: a bare CR
    {"Stdio", DoorLink::Stdio, "\x1bOP", "\r", "\x7f", false},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DoorLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(DoorLinks, TheCallerFillsInTheFormAndTheFileLandsOnTheBoard) {
  const LinkCase& link = GetParam();
  const std::string enter(link.enter);
  DoorCaller t;
  DoorRun run;
  run.link = link.link;
  ASSERT_TRUE(start_door_form(t, run)) << t.row_text(9) << t.error_output();

  // The whole form in its 16 colours, nothing scrolled.
  EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  EXPECT_EQ(differences(t, FORM_SCREEN, 24, 25), "");
  EXPECT_EQ(t.scrolled_lines(), 0);
  EXPECT_EQ(t.received().find("\xE2\x96"), std::string::npos) << "CP437, not UTF-8";
  if (link.link != DoorLink::Stdio) {
    for (auto [command, option] : {std::pair{TELNET_WILL_, 0}, {TELNET_DO_, 0}, {TELNET_WILL_, 1},
                                   {TELNET_WILL_, 3}, {TELNET_DO_, 31}})
      EXPECT_NE(std::find(t.negotiation().begin(), t.negotiation().end(), std::pair{command, option}),
                t.negotiation().end())
          << command << " " << option;
  }

  // Typed answers echo in white; Backspace takes one back.
  if (link.full_fill) {
    t.type("Embersx");
    t.type(link.backspace);
  } else {
    ASSERT_TRUE(t.type_each("Embersx") && t.type_key(link.backspace)) << t.error_output();
  }
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 7) == "Embers·"; })) << t.row_text(9);
  EXPECT_EQ(t.cell(13, 9).fg, WHITE);

  t.type(link.f1);
  ASSERT_TRUE(t.wait_for_text("C O N D I T I O N S")) << t.row_text(15);
  EXPECT_EQ(differences(t, CONDITIONS_SCREEN, 1, 24), "");
  t.type("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 6) == "Embers"; })) << t.row_text(9);

  // The é as a BBS terminal sends it: CP437 0x82.
  if (link.full_fill) {
    for (const char* answer : {"", "12", "05", "70", "Rotterdam", "Netherlands", "Caf\x82 Bar BBS", "+31-20-555-0199",
                               "28800 bps", "About 40", "Zarvo"}) {
      t.type(answer);
      const std::string_view a = answer;
      if (a != "12" && a != "05") t.type(enter);
    }
    t.type("None");
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(35, 21, 4) == "None"; }, 20000)) << t.row_text(21);
  } else {
    for (const char* answer : {"", "1205", "70", "Rotterdam", "Netherlands"}) {
      ASSERT_TRUE(t.type_each(answer)) << t.error_output();
      ASSERT_TRUE(t.type_key(enter)) << t.error_output();
    }
    ASSERT_TRUE(t.type_each("Caf\x82 Bar BBS")) << t.error_output();
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(44, 11, 12) == "Café Bar BBS"; })) << t.row_text(11);
  }
  t.type("\x1b");
  ASSERT_EQ(t.wait_exit(), 0) << t.error_output();
  EXPECT_TRUE(t.closed()) << "the door's end of the connection is closed";

  EXPECT_EQ(t.text_at(1, 1, 33), "Coded By Embers QuIlLoNe ........");
  EXPECT_EQ(t.text_at(1, 3, 37), "Thanks For Applying As Z<┤RVO Distro!");
  EXPECT_EQ(t.text_at(1, 4, 73), "Your Application Was Received By Z<┤RVO HQ #1 As \"Café_Bar.DIS\" - Thanks!");

  EXPECT_EQ(read_bytes(t.directory() + "/Café_Bar.DIS"),
            link.full_fill ? sample_application_file() : short_sample_application_file());
  EXPECT_EQ(left_behind(t.directory()), (std::vector<std::string>{"Café_Bar.DIS", "ZARVFORM.LOG"}));
  // The drop file names the caller; a bare socket or stdio doesn't.
  const std::string log = read_bytes(t.directory() + "/ZARVFORM.LOG");
  EXPECT_TRUE(log.ends_with(link.link == DoorLink::Door32 ? "  node 1  \"Ann\" \"Ann Caller\"  saved Café_Bar.DIS\n"
                                                          : "  node -  \"\" \"\"  saved Café_Bar.DIS\n"))
      << log;
  EXPECT_EQ(t.error_output(), "");

  // The caller goes back to the board with its terminal's modes as they were:
  // after the closing text, autowrap on again and nothing more to show.
  const std::string& got = t.received();
  const std::size_t restore = got.rfind("\x1b[?7h");
  ASSERT_NE(restore, std::string::npos);
  EXPECT_GT(restore, got.rfind("Thanks For Applying"));
  for (std::size_t i = restore; i < got.size(); ++i) {
    ASSERT_EQ(got[i], '\x1b') << "text after the modes are put back";
    while (i < got.size() && !(got[i] >= 0x40 && got[i] <= 0x7E && got[i] != '[')) ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(EachWayABoardConnects, DoorLinks, testing::ValuesIn(LINKS),
                         [](const auto& info) { return std::string(info.param.name); });

// DOOR32.SYS as boards write it, on each route a board starts the door
// by: the form runs, the answers land, and the log names the caller.
std::string lf_only(std::string text) {
  for (std::size_t p; (p = text.find("\r\n")) != std::string::npos;) text.replace(p, 2, "\n");
  return text;
}

struct RouteCase {
  const char* name;
  DoorLink link;
  std::string drop_file;
  std::vector<std::string> args;
  const char* logged;  // the caller as the log names them
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

const RouteCase ROUTES[] = {
    // Ten lines (no node), LF line ends, a byte-order mark.
    {"TenLinesLfAndAByteOrderMark", DoorLink::Door32,
     "\xEF\xBB\xBF" + lf_only(good_drop_file(2, DOOR_HANDLE, 60, 1).substr(0, good_drop_file(2, DOOR_HANDLE, 60, 1).rfind("1\r\n"))),
     {}, "node -  \"Ann\" \"Ann Caller\""},
    // Synchronet's Standard I/O: handle -1.
    {"StdioWithADropFile", DoorLink::Stdio, good_drop_file(2, -1, 60, 1), {"--stdio", "--door32", "{drop}"},
     "node 1  \"Ann\" \"Ann Caller\""},
    {"ADropFileWithoutAHandle", DoorLink::Stdio, good_drop_file(2, -1, 60, 1), {"--door32", "{drop}"},
     "node 1  \"Ann\" \"Ann Caller\""},
    // ENiGMA's io: stdio: local, handle 0, standard input no terminal.
    {"LocalOffATerminal", DoorLink::Stdio, lf_only(good_drop_file(0, 0, 60, 1)), {"--door32", "{drop}"},
     "node 1  \"Ann\" \"Ann Caller\""},
    {"SocketWithLimitsOfItsOwn", DoorLink::Socket, "", {"--socket", "7", "--minutes", "30", "--idle-minutes", "2"},
     "node -  \"\" \"\""},
};

class BoardRoutes : public testing::TestWithParam<RouteCase> {};

TEST_P(BoardRoutes, TheFormRunsAndTheApplicationIsSavedAndLogged) {
  const RouteCase& c = GetParam();
  DoorCaller t;
  DoorRun run;
  run.link = c.link;
  run.drop_file = c.drop_file;
  run.args = c.args;
  ASSERT_TRUE(start_door_form(t, run)) << t.row_text(1) << t.error_output();
  ASSERT_TRUE(t.type_each("Ann\r010170\rParis\rDE\rRoute BBS")) << t.error_output();
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(44, 11, 9) == "Route BBS"; })) << t.row_text(11);
  t.type("\x1b");
  ASSERT_EQ(t.wait_exit(), 0) << t.error_output();
  EXPECT_NE(read_bytes(t.directory() + "/Route_BB.DIS").find("Route BBS"), std::string::npos);
  const std::string log = read_bytes(t.directory() + "/ZARVFORM.LOG");
  EXPECT_NE(log.find(std::string("  ") + c.logged + "  saved Route_BB.DIS\n"), std::string::npos) << log;
  EXPECT_EQ(t.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryBoardsRoute, BoardRoutes, testing::ValuesIn(ROUTES),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller with one minute left has a minute, not a second or sixty.
class OneMinuteLeft : public testing::TestWithParam<DoorLink> {};

TEST_P(OneMinuteLeft, KeepsTheFormOpenForMoreThanSeconds) {
  DoorCaller t;
  DoorRun run;
  run.link = GetParam();
  run.minutes_left = 1;
  if (run.link == DoorLink::Socket) run.args = {"--socket", std::to_string(DOOR_HANDLE), "--minutes", "1"};
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  t.pump(5000);
  EXPECT_EQ(t.wait_exit(0), -1) << "still running";
  t.type("Kim");
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; })) << t.row_text(9);
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(FromTheDropFileOrTheCommandLine, OneMinuteLeft,
                         testing::Values(DoorLink::Door32, DoorLink::Socket),
                         [](const auto& info) { return std::string(info.param == DoorLink::Door32 ? "DropFile" : "Minutes"); });

// What a field keeps shows on the caller's screen as a glyph, one cell each:
// a control code as a look-alike no terminal acts on (TAB would move the
// cursor, FF clear SyncTERM's screen), 0xFF doubled for telnet. The .DIS
// keeps the codes themselves. The caller's keys are CP437, DoorWay's among
// them.
TEST(DoorEndToEnd, TypedCodesShowInTheirCellsAndMoveNothingOnTheCallersScreen) {
  const struct {
    std::string typed;  // CP437, into the Handle field
    std::string shown;
  } rows[] = {
      {"a\xFF" "b", "a\u00A0b"},
      {"\x09\x0B\x0C", "oσΩ"},
      {"\x01\x02\x03\x0E\x0F\x14\x1C\x1D\x1F", "Θ■vπ*P└-v"},
  };
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  std::string handle;
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.typed));
    const int at = 13 + static_cast<int>(handle.size());
    const int length = static_cast<int>(row.typed.size());
    t.type(row.typed);
    handle += row.typed;
    EXPECT_TRUE(t.wait_for([&] { return t.text_at(at, 9, length) == row.shown; })) << t.row_text(9);
    EXPECT_EQ(t.text_at(at + length, 9, 1), "·") << t.row_text(9);
    EXPECT_EQ(differences(t, FORM_SCREEN, 10, 22), "");
    EXPECT_EQ(t.scrolled_lines(), 0);
  }
  // F1 as SyncTERM's DoorWay sends it: NUL and the scan code.
  t.type(std::string("\0;", 2));
  ASSERT_TRUE(t.wait_for_text("C O N D I T I O N S")) << t.row_text(15);
  t.type("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "a\u00A0b"; })) << t.row_text(9);
  t.type("\r120570\rRotterdam\rNL\rZ\r\x1b");
  ASSERT_EQ(t.wait_exit(), 0) << t.error_output();
  const std::string saved = read_bytes(t.directory() + "/Z.DIS");
  EXPECT_NE(saved.find(handle), std::string::npos) << testing::PrintToString(saved);
}

// Runs that end before a file is saved, each with its exit status, a line
// on standard error, and nothing left in the directory.
TEST(DoorEndToEnd, FailuresAndHangUpsSaveNothing) {
  struct Case {
    const char* what;
    DoorRun run;
    int status;
    std::string says;         // on standard error
    std::string caller_sees;  // empty: nothing asked
  };
  const auto drop = [](std::string text) {
    DoorRun r;
    r.drop_file = std::move(text);
    return r;
  };
  const auto args = [](std::vector<std::string> a) {
    DoorRun r;
    r.args = std::move(a);
    return r;
  };
  DoorRun no_program;
  no_program.with_program_file = false;
  const Case cases[] = {
      {"missing drop file", args({"--door32", "/nonexistent/door32.sys"}), 1, "cannot open it", ""},
      {"a number that is none", drop("2\r\nseven\r\n"), 1, "drop file", ""},
      {"handle not a number", drop(good_drop_file(2, 7, 60, 1).replace(3, 1, "x")), 1, "line 2 (comm handle)", ""},
      {"minutes not a number", drop([] {
         std::string d = good_drop_file(2, DOOR_HANDLE, 60, 1);
         return d.replace(d.find("\r\n60\r\n"), 6, "\r\nsixty\r\n");
       }()), 1,
       "line 9 (minutes left)", "drop file is not right"},
      {"ASCII only", drop(good_drop_file(2, DOOR_HANDLE, 60, 0)), 1, "ASCII only", "needs an ANSI terminal"},
      {"serial line", drop(good_drop_file(1, DOOR_HANDLE, 60, 1)), 1, "serial", ""},
      {"handle not a socket", drop(good_drop_file(2, 0, 60, 1)), 1, "descriptor 0 is not a socket", ""},
      {"socket not open", args({"--socket", "99"}), 1, "descriptor 99 is not open", ""},
      {"unknown option", args({"--door"}), 2, "unknown option \"--door\"", ""},
      {"bad descriptor", args({"--socket", "x"}), 2, "descriptor number", ""},
      {"no program file", no_program, 2, "Runtime error 002 at ", "Runtime error 002 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorCaller t;
    t.start(c.run);
    EXPECT_EQ(t.wait_exit(), c.status);
    const std::string err = t.error_output();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    if (c.status == 2 && c.run.with_program_file) {
      EXPECT_NE(err.find("Usage:"), std::string::npos) << err;
    }
    if (!c.caller_sees.empty()) {
      EXPECT_TRUE(t.screen_has(c.caller_sees)) << t.row_text(1);
      // A BBS terminal takes a bare LF as a move down: the board's next
      // line would start where this one ended.
      const std::string& got = t.received();
      const std::size_t line_end = got.find('\n', got.find(c.caller_sees));
      EXPECT_TRUE(line_end != std::string::npos && got[line_end - 1] == '\r') << testing::PrintToString(got);
    }
    EXPECT_TRUE(left_behind(t.directory()).empty());
  }
}

TEST(DoorEndToEnd, CarrierLostMidFormEndsAtOnceWithNothingSaved) {
  DoorCaller t;
  ASSERT_TRUE(start_door_form(t)) << t.error_output();
  ASSERT_TRUE(t.type_each("Ann\r010170\rParis\rDE\rDark Star")) << t.error_output();
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(44, 11, 9) == "Dark Star"; })) << t.row_text(11);
  t.hang_up();
  EXPECT_EQ(t.wait_exit(), 129);
  // Only the log's word of it.
  EXPECT_EQ(left_behind(t.directory()), std::vector<std::string>{"ZARVFORM.LOG"});
  const std::string log = read_bytes(t.directory() + "/ZARVFORM.LOG");
  EXPECT_TRUE(log.ends_with("  node 1  \"Ann\" \"Ann Caller\"  hung up before Esc, nothing saved\n")) << log;
}

TEST(DoorEndToEnd, NoMinutesLeftEndsTheFormAsEscWould) {
  DoorCaller t;
  DoorRun run;
  run.minutes_left = 0;
  t.start(run);
  EXPECT_EQ(t.wait_exit(), 0) << t.error_output();
  EXPECT_TRUE(t.screen_has("If you see this line you are a lamer....")) << t.row_text(1);
}

TEST(DoorEndToEnd, NoSoundDeviceIsOpenedOnTheBoardsMachine) {
  // SDL's disk driver would write the music to this file: in a terminal the
  // form's music does.
  const std::string sound = make_run_directory() + "/music.raw";
  DoorCaller t;
  DoorRun run;
  run.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound};
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  t.pump(1000);
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(sound));
}

// Behind the notice the caller can't see the form: what they type is
// dropped, but Esc still saves.
TEST(DoorEndToEnd, AWindowSmallerThanTheFormGetsTheNoticeAndItsKeysReachNothing) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.rows = 23;
  t.start(run);
  ASSERT_TRUE(t.wait_for_text("at least 80x24")) << t.row_text(1);
  t.type("Ann");
  t.pump(500);
  t.resize(80, 25);
  ASSERT_TRUE(t.wait_for([&] { return t.cell(80, 25).text == "█"; })) << t.row_text(25);
  EXPECT_EQ(t.text_at(13, 9, 3), "···") << "nothing typed behind the notice";
  EXPECT_FALSE(t.screen_has("at least 80x24"));
  // A report without a height (0: the client doesn't know it) leaves the
  // whole screen: the conditions from their first row, not the 24-row view.
  t.send_wire(std::string("\xff\xfa\x1f\x00\x50\x00\x00\xff\xf0", 9));
  t.type("\x1b[11~");  // F1
  ASSERT_TRUE(t.wait_for_text("C O N D I T I O N S")) << t.row_text(14);
  EXPECT_EQ(differences(t, CONDITIONS_SCREEN, 1, 24), "");
  t.type("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "···"; })) << t.row_text(9);
  t.resize(80, 23);
  ASSERT_TRUE(t.wait_for_text("at least 80x24")) << t.row_text(1);
  t.type("\r010170\rParis\rDE\rHidden BBS");
  t.pump(1500);
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.screen_has("If you see this line you are a lamer....")) << "nothing but the Esc got through";
}

// PuTTY's and xterm's default window: the form without its bottom art row,
// the conditions screen without its top row, so each prompt shows.
TEST(DoorEndToEnd, ACallerWith24RowsGetsTheFormAndTheConditionsInThem) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.rows = 24;
  t.start(run);
  ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "·" && differences(t, FORM_SCREEN, 24, 24).empty(); }))
      << t.row_text(24);
  EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  t.type("Kim");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 4) == "Kim·"; })) << t.row_text(9);
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(33, 23, 17) == "PRESS ESC TO SAVE"; })) << t.row_text(23);

  t.type("\x1b[11~");  // F1
  ASSERT_TRUE(t.wait_for_text("C O N D I T I O N S")) << t.row_text(14);
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(32, 24, 17) == "PRESS ESC TO QUIT"; })) << t.row_text(24);
  // Row 2 of the screen on the caller's row 1, and so on down.
  EXPECT_EQ(differences(t, CONDITIONS_SCREEN, 2, 24, 1), "");
  t.type("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; })) << t.row_text(9);
  EXPECT_EQ(differences(t, FORM_SCREEN, 1, 8), "");
  EXPECT_EQ(t.scrolled_lines(), 0);
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  // The closing screen from the top, nothing scrolled away.
  EXPECT_EQ(t.text_at(1, 1, 40), "If you see this line you are a lamer....") << t.row_text(1);
  EXPECT_EQ(t.scrolled_lines(), 0);
}

// ENiGMA runs a door in a pseudo-terminal of its own: --stdio reads the
// caller's window size there and follows its changes.
TEST(DoorEndToEnd, StdioOnABoardsPseudoTerminalFollowsItsWindowSize) {
  PtyTerminal t;
  PtyOptions options;
  options.cwd = make_run_directory();
  options.columns = 60;
  options.rows = 20;
  const std::string script = options.cwd + "/door.sh";
  write_bytes(script, "#!/bin/sh\nexec " + shell_words_for(zarvform_path()) + " --stdio\n");
  ::chmod(script.c_str(), 0755);
  t.start(script, options);
  ASSERT_TRUE(t.wait_for_text("60x20")) << t.row_text(1);
  t.send("Ann");  // unseen: typed into nothing
  t.pump(300);
  // The width alone, then the height alone: each change is followed.
  t.resize(80, 20);
  t.kill(SIGWINCH);
  ASSERT_TRUE(t.wait_for_text("80x20")) << t.row_text(1);
  t.resize(80, 25);
  t.kill(SIGWINCH);
  // The form in CP437, which this UTF-8 emulator shows otherwise: its
  // labels are plain ASCII.
  ASSERT_TRUE(t.wait_for_text("Handle:")) << t.row_text(9);
  EXPECT_FALSE(t.screen_has("at least 80x24"));
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE((t.modes().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)) << "the board's terminal in its own modes again";
}

TEST(DoorEndToEnd, KeysStillEchoPromptlyOnA2400BpsLine) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.local_pair = true;  // a line with no buffer of its own: what the door sent is what it carries
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  // The prompt alone sends more than 240 bytes a second. Frames queued
  // behind each other would put an echo ever further behind.
  t.throttle(240);
  t.pump(5000);
  t.type("Q");
  EXPECT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "Q"; }, 10000)) << t.row_text(9);
  // Slower still (600 bps): queued frames would now fall behind by many
  // seconds a second; frames held for the line keep the echo within one.
  t.throttle(60);
  t.pump(5000);
  t.type("R");
  EXPECT_TRUE(t.wait_for([&] { return t.cell(14, 9).text == "R"; }, 10000)) << t.row_text(9);
  t.throttle(0);
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A line whose far end takes 4 KB at once and shows them at its own pace (a
// WiFi modem, an emulated-speed terminal): the animation waits for the line,
// a key's echo doesn't. Loosely timed; door_line_bench measures it.
TEST(DoorEndToEnd, KeysEchoPromptlyThroughALineWhoseFarEndBuffers) {
  // 4800 bps: about what the prompt's animation alone sends, so its frames,
  // sent as fast as the door's own queue takes them, would keep the far end
  // full (seconds behind) for a minute after the first paint.
  for (int bps : {4800}) {
    DoorCaller t;
    DoorRun run;
    run.link = DoorLink::Socket;
    run.socket_buffer = 2048;  // so the door's queue shows the backlog
    t.start(run);
    t.throttle(bps / 10, 4096);
    ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "\u00B7" && t.cell(80, 25).text == "\u2588"; }, 30000))
        << t.error_output();
    t.pump(2000);
    for (int k = 0; k < 3; ++k) {
      const std::string key(1, static_cast<char>('A' + k));
      t.type(key);
      EXPECT_TRUE(t.wait_for([&] { return t.cell(13 + k, 9).text == key; }, 2000)) << "echo within 2 s";
      t.pump(1000);
    }
    t.throttle(0);
    t.type("\x1b");
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// Every toggle of an option is answered; a caller who sends them and never
// reads the answers must not grow the door without bound.
TEST(DoorEndToEnd, ACallerWhoReadsNothingIsTakenForGone) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.socket_buffer = 4096;
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  std::string toggles;
  for (int i = 0; i < 1000; ++i) toggles += "\xFF\xFE\x01\xFF\xFD\x01";  // DONT ECHO, DO ECHO
  for (int i = 0; i < 200 && !t.closed(); ++i) t.send_wire(toggles);
  EXPECT_EQ(t.wait_exit(10000), 129);
}

// The board in miniature that the README offers for trying the door by hand.
namespace test_board {

int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(s);
  return ntohs(addr.sin_port);
}

// A caller's connection once the board has answered it (the door's first
// telnet negotiation has come); -1 if the board doesn't answer.
int call(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      pollfd p{s, POLLIN, 0};
      char byte = 0;
      if (::poll(&p, 1, 10000) == 1 && ::recv(s, &byte, 1, 0) == 1) return s;
      ::close(s);
      return -1;
    }
    ::close(s);
    ::usleep(100 * 1000);  // the board is not listening yet
  }
  return -1;
}

}  // namespace test_board

// The board and its doors as one process group, ended together.
class TestBoard {
 public:
  TestBoard() : dir_(make_run_directory()), port_(test_board::free_port()) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      exec_program(DOOR_TEST_BOARD, {std::to_string(port_), dir_});
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
  }
  ~TestBoard() {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  const std::string& directory() const { return dir_; }

 private:
  std::string dir_;
  int port_;
  pid_t pid_ = -1;
};

// Two callers on two nodes at once, whose Boardnames make the same file
// name: both applications are kept, each under its own name, each named on
// its caller's closing screen and logged with its node.
TEST(DoorTestBoard, TwoCallersOnTwoNodesAtOnceBothKeepTheirApplications) {
  TestBoard board;
  DoorCaller first, second;
  ASSERT_TRUE(first.call(board.port()));
  ASSERT_TRUE(first.wait_for([&] { return first.cell(13, 9).text == "·"; })) << first.row_text(9);
  ASSERT_TRUE(second.call(board.port()));
  ASSERT_TRUE(second.wait_for([&] { return second.cell(13, 9).text == "·"; })) << second.row_text(9);
  first.type("Ann\r010170\rParis\rDE\rDark Star BBS");
  second.type("Bob\r020280\rOslo\rNO\rDark Stalker");
  ASSERT_TRUE(first.wait_for([&] { return first.text_at(44, 11, 13) == "Dark Star BBS"; })) << first.row_text(11);
  ASSERT_TRUE(second.wait_for([&] { return second.text_at(44, 11, 12) == "Dark Stalker"; })) << second.row_text(11);
  // Both at the same moment.
  first.type("\x1b");
  second.type("\x1b");
  const auto said_bye = [](DoorCaller& c) { return c.wait_for_text("Back at the board. Bye!", 15000); };
  ASSERT_TRUE(said_bye(first)) << first.row_text(4);
  ASSERT_TRUE(said_bye(second)) << second.row_text(4);

  // Which caller got the numbered name is the race's; each file holds its
  // own caller's answers.
  std::set<std::string> names;
  for (auto [c, boardname] : {std::pair{&first, "Dark Star BBS"}, std::pair{&second, "Dark Stalker"}}) {
    const std::string line = c->row_text(4);
    const std::size_t open = line.find('"'), close = line.find('"', open + 1);
    ASSERT_NE(close, std::string::npos) << line;
    const std::string name = line.substr(open + 1, close - open - 1);
    names.insert(name);
    EXPECT_NE(read_bytes(board.directory() + "/" + name).find(std::string("Boardname           : ") + boardname + "\r\n"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"Dark_Sta.DIS", "Dark_St1.DIS"}));

  const std::string log = read_bytes(board.directory() + "/ZARVFORM.LOG");
  for (int node : {1, 2}) {
    const std::string who = "  node " + std::to_string(node) + "  \"Node" + std::to_string(node) + "\" \"Caller " +
                            std::to_string(node) + "\"  saved Dark_St";
    EXPECT_NE(log.find(who), std::string::npos) << log;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST(DoorTestBoard, ACallerWhoseConnectionIsResetLeavesTheBoardToTheNextCaller) {
  const std::string dir = make_run_directory();
  const int port = test_board::free_port();
  const pid_t board = ::fork();
  ASSERT_GE(board, 0);
  if (board == 0) {
    ::setpgid(0, 0);  // the board and its doors, to be ended together
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    exec_program(DOOR_TEST_BOARD, {std::to_string(port), dir});
    ::_exit(127);
  }
  ::setpgid(board, board);

  const int first = test_board::call(port);
  ASSERT_GE(first, 0);
  // A caller's program that dies with the door's bytes unread: a reset.
  const linger reset{1, 0};
  ::setsockopt(first, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(first);

  const int second = test_board::call(port);
  EXPECT_GE(second, 0) << "the board is gone";
  if (second >= 0) ::close(second);
  ::kill(-board, SIGKILL);
  int status = 0;
  ::waitpid(board, &status, 0);
}

}  // namespace

namespace {

// What the door can learn of an 80x24 caller, by how its terminal answers
// where its cursor is and how its telnet tells the window size: the view
// (the 24-row one where it learns the size) and the field's text after
// typing, with nothing of an answer in it.
struct CallerCase {
  const char* name;
  CursorAnswers answers;
  WindowSize window_size;
  bool size_known;
};

void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.name; }

const CallerCase CALLERS[] = {
    {"AnswersAtOnceNawsAtLogonOnly", CursorAnswers::AtOnce, WindowSize::AtLogon, true},
    {"AnswersAtOnceNoNaws", CursorAnswers::AtOnce, WindowSize::Never, true},
    {"AnswersAtOnceNawsAsked", CursorAnswers::AtOnce, WindowSize::Asked, true},
    {"AnswersLateNawsAtLogonOnly", CursorAnswers::Late, WindowSize::AtLogon, true},
    {"AnswersLateNoNaws", CursorAnswers::Late, WindowSize::Never, true},
    {"NeverAnswersNawsUnasked", CursorAnswers::Never, WindowSize::Unasked, true},
    {"NeverAnswersNawsAsked", CursorAnswers::Never, WindowSize::Asked, true},
    {"NeverAnswersNawsAtLogonOnly", CursorAnswers::Never, WindowSize::AtLogon, false},
    {"GarbledNawsAsked", CursorAnswers::Garbled, WindowSize::Asked, true},
    {"GarbledNoNaws", CursorAnswers::Garbled, WindowSize::Never, false},
    {"AnswersAtOnceNawsUnasked", CursorAnswers::AtOnce, WindowSize::Unasked, true},
};

class CallersAt80x24 : public testing::TestWithParam<CallerCase> {};

TEST_P(CallersAt80x24, GetTheViewTheDoorCanKnowAndTypeIntoTheField) {
  const CallerCase& c = GetParam();
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.rows = 24;
  run.answers = c.answers;
  run.window_size = c.window_size;
  t.start(run);
  if (c.size_known) {
    // The form's rows 1-24 in the 24 rows, its prompt on the last.
    ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "·" && differences(t, FORM_SCREEN, 24, 24).empty(); },
                           15000))
        << t.row_text(24) << t.error_output();
    EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  } else {
    // 80x25 taken: the top of the form as ever.
    ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "·"; }, 15000)) << t.row_text(9) << t.error_output();
    EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  }
  t.type("Kim");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 4) == "Kim·"; })) << t.row_text(9);
  t.type("\r");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 4) == "Kim·"; })) << t.row_text(9);
  if (c.answers == CursorAnswers::Late) t.pump(LATE_ANSWER_MS);  // an answer still on its way arrives
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0) << t.error_output();
  EXPECT_EQ(t.text_at(1, 1, 40), "If you see this line you are a lamer....") << t.row_text(1);
  if (c.answers == CursorAnswers::AtOnce) {
    EXPECT_GT(t.answered(), 1) << "asked for the size and for the pace";
  }
  // Nothing of an answer, and nothing after the Enter, in the saved Handle.
  const std::string saved = read_bytes(t.directory() + "/ZARVFORM.LOG");
  EXPECT_NE(saved.find("no Boardname"), std::string::npos) << saved;
}

// While the door waits for the terminal's answer (here held back long after
// the first), the animation waits with it, but a typed key's echo doesn't.
TEST(DoorEndToEnd, AKeysEchoNeverWaitsForTheTerminalsAnswer) {
  DoorCaller t;
  DoorRun run;
  run.link = DoorLink::Socket;
  run.answers = CursorAnswers::HeldAfterFirst;
  ASSERT_TRUE(start_door_form(t, run)) << t.error_output();
  for (const char* key : {"Q", "R"}) {
    t.pump(500);
    t.type(key);
    EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 2).find(key) != std::string::npos; }, HELD_ANSWER_MS / 3))
        << t.row_text(9);
  }
  EXPECT_EQ(t.text_at(13, 9, 3), "QR·");
  t.type("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

// The window size report and the terminal's answer disagree (a client that
// keeps a status line of its own): the report wins, whichever came first,
// and the door draws in the rows it was told of, nothing below them.
TEST(DoorEndToEnd, TheWindowSizeReportWinsOverTheTerminalsAnswer) {
  for (const WindowSize told : {WindowSize::Unasked, WindowSize::Asked}) {
    SCOPED_TRACE(told == WindowSize::Unasked ? "told at connect" : "told when asked");
    DoorCaller t;
    DoorRun run;
    run.link = DoorLink::Socket;
    run.told_rows = 24;
    run.window_size = told;
    t.start(run);
    ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "·" && differences(t, FORM_SCREEN, 24, 24).empty(); }))
        << t.row_text(24) << t.error_output();
    t.type("Kim");
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 4) == "Kim·"; })) << t.row_text(9);
    EXPECT_EQ(t.row_text(25).find_first_not_of(' '), std::string::npos) << t.row_text(25);
    EXPECT_GT(t.answered(), 0) << "the terminal was asked, and answered";
    t.type("\x1b");
    EXPECT_EQ(t.wait_exit(), 0) << t.error_output();
  }
}

INSTANTIATE_TEST_SUITE_P(EachWayATerminalAnswers, CallersAt80x24, testing::ValuesIn(CALLERS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
