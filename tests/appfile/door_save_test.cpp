// Saving for a board's caller: names a DOS reader takes, an application
// already there never replaced, the closing screen that says HQ has it, and
// the log line per ending. Each save runs in a child, where the door's
// rules stay behind with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <string>
#include <vector>

#include "appfile/save_application.h"
#include "form/form_state.h"
#include "save_harness.h"

namespace {

// The caller used where a test gives none; the log prints its parts in this order, as node 3 "Ann"
// "Ann Caller".
const BoardCaller ANN{3, "Ann", "Ann Caller"};

SaveResult door_save(const std::string& boardname, const BoardCaller& caller = ANN) {
  return run_save_in_child(
      [&] {
        save_rules() = RunRules::door(caller);
        return true;
      },
      [&] { field_value(BOARDNAME_FIELD).assign(boardname); });
}

// One row as CP437 bytes, its columns counted from 1. Trailing blanks are dropped, so expected
// texts need no padding to the screen's width and an unused row compares equal to "".
std::string screen_row(const ScreenModel& screen, int row) {
  std::string text;
  for (int c = 1; c <= SCREEN_COLUMNS; ++c) text += static_cast<char>(screen.at(c, row).character);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> names_in(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

// The door's log cut at its LFs. A closing LF adds no empty line, while an unfinished last line
// still counts: "a\nb" gives "a" and "b", "a\n" just "a".
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  const std::string log = read_bytes(DOOR_LOG);
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    // With no LF left, end - at is a huge count, which substr cuts down to the rest of the log.
    lines.push_back(log.substr(at, end - at));
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return lines;
}

// The message expected on row 4, in the screen's CP437. It is 61 characters long without the name.
std::string received_line(const std::string& name) {
  return "Your Application Was Received By Z<\xB4RVO HQ #1 As \"" + name + "\" - Thanks!";
}

TEST(DoorSave, NamesADosReaderCantTakeBecomeUnderscores) {
  struct Case {
    std::string boardname;
    std::string name;  // as shown (CP437) and, here, as on disk
  };
  const Case cases[] = {
      {"Dark Star BBS", "Dark_Sta.DIS"},
      {"\"*+,;<=>", "________.DIS"},
      {"?[]|", "____.DIS"},
      {".hidden", "_hidden.DIS"},
      {"the.best", "the_best.DIS"},
      {"a:b/c\\d", "a_b_c_d.DIS"},
      {"../up", "___up.DIS"},
      {"ab\x01" "c\x1b\x7F", "ab_c__.DIS"},
      // 0xFF (a caller's IAC IAC), a blank to the eye.
      {"\xFF" "Dark\xFF", "_Dark_.DIS"},
      {"abc", "abc.DIS"},
      {"MiXed-Case", "MiXed-Ca.DIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boardname);
    EXPECT_EQ(std::string(build_door_file_name(c.boardname).view()), c.name);
    ScratchDir dir;
    const SaveResult result = door_save(c.boardname);
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> names = names_in(snapshot());
    std::erase(names, DOOR_LOG);
    EXPECT_EQ(names, std::vector<std::string>{c.name});
    EXPECT_EQ(screen_row(result.screen, 4), received_line(c.name));
  }
  // The terminal keeps its own rule.
  EXPECT_EQ(std::string(build_file_name("the.best").view()), "the.best.DIS");
}

TEST(DoorSave, ANameTakenGivesTheFirstFreeNumberedNameAndNothingIsReplaced) {
  struct Case {
    const char* what;
    std::string boardname;
    std::vector<std::string> there;  // before the save
    std::string written;
  };
  // Ten names: the plain one and numbers 1 to 9, which makes 10 the first free number.
  std::vector<std::string> first_nine{"Dark_Sta.DIS"};
  for (int n = 1; n <= 9; ++n) first_nine.push_back("Dark_St" + std::to_string(n) + ".DIS");
  // Number and stem share eight characters. One digit leaves seven of "Dark_Sta", giving
  // "Dark_St1"; two leave six, giving "Dark_S10"; "abc" has room to spare and becomes "abc1".
  // "Dark Stalker" collides with "Dark Star" because both are cut to "Dark_Sta".
  const Case cases[] = {
      {"free", "Dark Star BBS", {}, "Dark_Sta.DIS"},
      {"taken once", "Dark Stalker", {"Dark_Sta.DIS"}, "Dark_St1.DIS"},
      {"a gap is used", "Dark Star", {"Dark_Sta.DIS", "Dark_St2.DIS"}, "Dark_St1.DIS"},
      {"ten and up shorten the stem", "Dark Star", first_nine, "Dark_S10.DIS"},
      {"a short stem stays whole", "abc", {"abc.DIS"}, "abc1.DIS"},
      {"a directory of the name counts as taken", "Dark Star", {"Dark_Sta.DIS/"}, "Dark_St1.DIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // A trailing slash in the table asks for a directory instead of a file.
    for (const std::string& name : c.there) {
      if (name.back() == '/')
        ::mkdir(name.substr(0, name.size() - 1).c_str(), 0755);
      else
        write_bytes(name, "an application from an earlier caller");
    }
    const std::vector<DirEntry> before = snapshot();
    const SaveResult result = door_save(c.boardname);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(screen_row(result.screen, 4), received_line(c.written));
    // Everything that was there is there as it was, beside the new file.
    std::vector<DirEntry> after = snapshot();
    std::erase_if(after, [](const DirEntry& e) { return e.name == DOOR_LOG; });
    // With the log and the new file set aside, the rest must equal the earlier snapshot, which
    // would also show a leftover temporary file.
    std::vector<DirEntry> kept;
    for (const DirEntry& e : after)
      if (e.name != c.written) kept.push_back(e);
    EXPECT_EQ(kept, before) << describe(after);
    // The file holds the Boardname as typed, not the shortened form used for its name.
    EXPECT_NE(read_bytes(c.written).find("Boardname           : " + c.boardname + "\r\n"), std::string::npos);
  }
  // Three digits leave five characters of the stem, seven leave one, and eight leave none, which
  // gives an empty name.
  EXPECT_EQ(std::string(numbered_file_name(build_file_name("Dark Star"), 123).view()), "Dark_123.DIS");
  EXPECT_EQ(std::string(numbered_file_name(build_file_name("ab"), 1234567).view()), "a1234567.DIS");
  EXPECT_TRUE(numbered_file_name(build_file_name("ab"), 12345678).empty());
}

// Where no hard link can be made, the name is still taken without replacing
// what is there.
TEST(DoorSave, WithoutHardLinksTheNameIsTakenAllTheSame) {
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "the name taken" : "the name free");
    ScratchDir dir;
    if (taken) write_bytes("Dark_Sta.DIS", "an application from an earlier caller");
    const SaveResult result = run_save_in_child(
        [] {
          save_rules() = RunRules::door(ANN);
          // As on a file system without hard links (FAT, exFAT, some shares).
#ifdef __NR_link
          return refuse_system_calls({__NR_link, __NR_linkat}, EPERM);
#else
          return refuse_system_calls({__NR_linkat}, EPERM);  // the only link call there is (arm64)
#endif
        },
        [] { field_value(BOARDNAME_FIELD).assign("Dark Star BBS"); });
    if (result.status == SKIPPED) GTEST_SKIP() << "link() can't be refused here: " << result.not_set_up;
    const std::string written = taken ? "Dark_St1.DIS" : "Dark_Sta.DIS";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(screen_row(result.screen, 4), received_line(written));
    EXPECT_NE(read_bytes(written).find("Boardname           : Dark Star BBS\r\n"), std::string::npos);
    if (taken) {
      EXPECT_EQ(read_bytes("Dark_Sta.DIS"), "an application from an earlier caller");
    }
    std::vector<std::string> names = names_in(snapshot());
    std::erase(names, std::string(DOOR_LOG));
    EXPECT_EQ(names.size(), taken ? 2u : 1u) << testing::PrintToString(names);
  }
}

// Many callers saving the same name at once, each in a process of its own:
// each gets a name of its own, and the log has one whole line for each.
TEST(DoorSave, SaversAtTheSameMomentNeverTakeTheSameName) {
  constexpr int SAVERS = 12;
  ScratchDir dir;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> savers;
  for (int n = 0; n < SAVERS; ++n) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      // The read returns once no process holds the write end. Every child therefore closes its own
      // inherited copy first, and the parent closes its copy after the last fork; one copy left
      // open would block them all.
      char start;
      // All wait on the same pipe; closing it lets them go together.
      [[maybe_unused]] const ssize_t got = ::read(go[0], &start, 1);
      // The exit status carries the outcome to the parent, since a failed expectation in a child
      // would not reach the parent's test result.
      const SaveResult result = door_save("Dark Star BBS", {n + 1, "Caller " + std::to_string(n), ""});
      ::_exit(result.status == 0 ? 0 : 1);
    }
    savers.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : savers) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names = names_in(snapshot());
  std::erase(names, DOOR_LOG);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(SAVERS)) << describe(snapshot());
  // An application with a one-character Boardname takes 1007 bytes; "Dark Star BBS" has 13
  // characters, hence 12 more.
  for (const std::string& name : names) EXPECT_EQ(read_bytes(name).size(), 1007u + 12u) << name;
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(SAVERS));
  for (const std::string& name : names)
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.ends_with("  saved " + name); }),
              1)
        << name;
}

TEST(DoorSave, EachEndingLeavesOneLineInTheLog) {
  struct Case {
    const char* what;
    std::string boardname;
    BoardCaller caller;
    std::string line_ends;  // after the date and time
  };
  // The names go in as CP437 and come out as UTF-8: \x94 is logged as ö, \x82 as é. ESC and DEL
  // become '?', so a caller's name can't send control sequences to a terminal showing the log.
  const Case cases[] = {
      {"saved", "Dark Star BBS", ANN, "  node 3  \"Ann\" \"Ann Caller\"  saved Dark_Sta.DIS"},
      {"no Boardname", "", ANN, "  node 3  \"Ann\" \"Ann Caller\"  no Boardname, nothing saved"},
      // No drop file: nothing known of the caller.
      {"no drop file", "Caf\x82", {}, "  node -  \"\" \"\"  saved Café.DIS"},
      {"names as UTF-8, control codes shown", "x", {12, "J\x94rg\x1b[2J", "J\x94rg M\x81ller"},
       "  node 12  \"Jörg?[2J\" \"Jörg Müller\"  saved x.DIS"},
      {"DEL shown too", "x", {12, "Ann\x7F", "Ann"}, "  node 12  \"Ann?\" \"Ann\"  saved x.DIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // A line already there shows that the log is added to, not started afresh.
    write_bytes(DOOR_LOG, "an earlier line\n");
    door_save(c.boardname, c.caller);
    const std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "an earlier line");
    // 2026-12-24 21:47:03
    ASSERT_GE(lines[1].size(), 19u);
    // The time varies, so two separators stand for its form; the text proper starts after its 19
    // characters.
    EXPECT_EQ(lines[1][4], '-');
    EXPECT_EQ(lines[1][13], ':');
    EXPECT_EQ(lines[1].substr(19), c.line_ends);
  }
}

// No room on the disk for the log's line: the line lands whole or not at
// all, and no empty log is left behind. The limit on a file's size stands
// for the full disk: the write takes what fits, then fails.
TEST(DoorSave, ALogLineThatDoesntFitLeavesTheLogAsItWas) {
  const struct {
    const char* what;
    const char* before;  // nullptr: no log yet
    rlim_t limit;
  } cases[] = {
      {"no log yet, part of the line fits", nullptr, 16},
      {"no log yet, nothing fits", nullptr, 0},
      {"a log, nothing more fits", "an earlier line\n", 16},
      {"a log, part of the line fits", "an earlier line\n", 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.before) write_bytes(DOOR_LOG, c.before);
    const rlim_t limit = c.limit;
    const SaveResult result = run_save_in_child(
        [limit] {
          save_rules() = RunRules::door(ANN);
          ::signal(SIGXFSZ, SIG_IGN);
          const rlimit size{limit, limit};
          return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
        },
        [] { field_value(BOARDNAME_FIELD).assign(""); });
    // The ending itself goes on: the reminder for an empty Boardname.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(screen_row(result.screen, 1), "If you see this line you are a lamer....");
    if (c.before)
      EXPECT_EQ(read_bytes(DOOR_LOG), c.before);
    else
      EXPECT_EQ(describe(snapshot()), "");
  }
}

// The two failures after the checks: no name left to take, and a write
// that fails. Each says so, and leaves the directory as it was.
TEST(DoorSave, NoFreeNameOrAFailedWriteSaysSoAndLeavesEverythingAsItWas) {
  {
    SCOPED_TRACE("every name taken");
    ScratchDir dir;
    write_bytes("a.DIS", "taken");
    for (int n = 1; n <= 9999; ++n) write_bytes("a" + std::to_string(n) + ".DIS", "taken");
    const SaveResult result = door_save("a");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(screen_row(result.screen, 1), "Some characters are not allowed in your boardname !!");
    std::vector<std::string> names = names_in(snapshot());
    std::erase(names, DOOR_LOG);
    EXPECT_EQ(names.size(), 10000u);
    EXPECT_EQ(read_bytes("a9999.DIS"), "taken");
    EXPECT_TRUE(log_lines().back().ends_with("cannot create a.DIS, nothing saved")) << log_lines().back();
  }
  {
    SCOPED_TRACE("the write fails");
    ScratchDir dir;
    write_bytes("Dark_Sta.DIS", "an earlier caller's");
    const SaveResult result = run_save_in_child(
        [] {
          save_rules() = RunRules::door(ANN);
          const rlimit limit{512, 512};
          return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [] { field_value(BOARDNAME_FIELD).assign("Dark Star BBS"); });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(screen_row(result.screen, 1), "Could not write \"Dark_Sta.DIS\" to the disk !!");
    EXPECT_TRUE(log_lines().back().ends_with("cannot write Dark_Sta.DIS, nothing saved")) << log_lines().back();
    std::vector<std::string> names = names_in(snapshot());
    std::erase(names, DOOR_LOG);
    EXPECT_EQ(names, std::vector<std::string>{"Dark_Sta.DIS"});
    EXPECT_EQ(read_bytes("Dark_Sta.DIS"), "an earlier caller's");
  }
}

// Ten letters are cut to eight, and with ".DIS" the name reaches its full 12 characters. The line
// is then 61 + 12 = 73 long, within the 80 columns.
TEST(DoorSave, TheClosingScreenFitsItsLineForTheLongestName) {
  ScratchDir dir;
  const SaveResult result = door_save("ABCDEFGHIJ");
  EXPECT_EQ(screen_row(result.screen, 4), received_line("ABCDEFGH.DIS"));
  EXPECT_LE(received_line("ABCDEFGH.DIS").size(), 80u);
  EXPECT_EQ(screen_row(result.screen, 5), "") << "one line, nothing wrapped";
  EXPECT_EQ(screen_row(result.screen, 3), "Thanks For Applying As Z<\xB4RVO Distro!");
}

}  // namespace
