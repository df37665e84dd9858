// The real program in a pseudo-terminal, read back through libvterm.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "console/renderer.h"
#include "support/launch.h"
#include "support/pty_terminal.h"

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t DARK_GREY = 0x555555;
constexpr std::uint32_t BLACK = 0x000000;

struct FormRun {
  PtyTerminal term;

  FormRun() { EXPECT_TRUE(start_form(term)) << term.row_text(9); }
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// The pty's modes before the program started are those of a fresh pty.
termios fresh_pty_modes() {
  PtyTerminal t;
  t.start("/bin/sleep");  // no argument: exits at once, never touches the modes
  t.wait_exit();
  return t.modes();
}

// The terminal is restored: modes as found, autowrap on, cursor shown,
// colours reset — sent last.
void expect_restored(const PtyTerminal& term, const termios& before) {
  EXPECT_TRUE(same_modes(term.modes(), before));
  const std::string& out = term.output();
  const auto tail = out.rfind("\x1b[0m\x1b[?7h");
  ASSERT_NE(tail, std::string::npos) << "no restore sequence";
  EXPECT_NE(out.find("\x1b[?25h", tail), std::string::npos);
}

TEST(FormEndToEnd, TypedAnswersShowInWhiteWithDotsBehindAndEscEndsWithZero) {
  const termios before = fresh_pty_modes();
  FormRun run;
  PtyTerminal& t = run.term;
  t.send("Zed");
  ASSERT_TRUE(t.wait_for([&] { return t.cell(15, 9).text == "d"; })) << t.row_text(9);
  for (int c = 13; c <= 15; ++c) {
    EXPECT_EQ(t.cell(c, 9).fg, WHITE) << c;
    EXPECT_EQ(t.cell(c, 9).bg, BLACK) << c;
  }
  EXPECT_EQ(t.text_at(13, 9, 3), "Zed");
  for (int c = 16; c <= 31; ++c) {
    EXPECT_EQ(t.cell(c, 9).text, "·") << c;
    EXPECT_EQ(t.cell(c, 9).fg, DARK_GREY) << c;
  }
  // Enter moves to the date; two digits fill its first part and move on.
  t.send("\r");
  t.send("12");
  ASSERT_TRUE(t.wait_for([&] { return t.cell(15, 11).text == "2"; }));
  EXPECT_TRUE(t.wait_for([&] { return t.cursor_column() == 17 && t.cursor_row() == 11; }));

  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  // With no Boardname the closing reminder stays on the screen.
  EXPECT_TRUE(t.screen_has("If you see this line you are a lamer...."));
  expect_restored(t, before);
}

TEST(FormEndToEnd, TerminalIsRestoredWhenASignalEndsTheProgram) {
  const termios before = fresh_pty_modes();
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    FormRun run;
    run.term.kill(sig);
    EXPECT_EQ(run.term.wait_exit(), 128 + sig);
    expect_restored(run.term, before);
  }
}

// The keys a cooked terminal turns into signals (or flow control) are keys
// here: Ctrl-C, Ctrl-\, Ctrl-S and Ctrl-Q type their glyphs, Ctrl-Z is
// refused by the field, and the program runs on.
TEST(FormEndToEnd, CtrlCAndCtrlBackslashTypeTheirGlyphsAndTheProgramRunsOn) {
  FormRun run;
  PtyTerminal& t = run.term;
  t.send("\x03\x1a\x1c");
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 2) == "\u2665\u221F"; })) << t.row_text(9);
  EXPECT_EQ(t.cell(15, 9).text, "\u00B7");
  EXPECT_EQ(t.wait_exit(200), -1) << "still running";
  // Nor do Ctrl-S and Ctrl-Q stop and start the output: they are keys too.
  t.send("\x13\x11");
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 4) == "\u2665\u221F\u203C\u25C4"; })) << t.row_text(9);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

// However it was started: with SIGHUP blocked or ignored (nohup), closing
// the terminal, or a SIGHUP sent to it, ends it with the hang-up's status;
// and so does the end of its input alone, when the hang-up's signal goes to
// a script that started it.
TEST(FormEndToEnd, HangUpEndsWithStatus129EvenWhenSIGHUPWasBlockedOrIgnoredAtTheStart) {
  const struct {
    const char* name;
    bool block, ignore;
  } cases[] = {{"as usual", false, false}, {"blocked", true, false}, {"ignored", false, true}, {"both", true, true}};
  for (const auto& c : cases) {
    for (const bool close_terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (close_terminal ? ", terminal closed" : ", SIGHUP sent"));
      PtyTerminal t;
      PtyOptions options;
      if (c.block) options.blocked_signals = {SIGHUP};
      if (c.ignore) options.ignored_signals = {SIGHUP};
      ASSERT_TRUE(start_form(t, options));
      t.send("Kim");
      ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; }));
      if (close_terminal) t.hang_up();
      else t.kill(SIGHUP);
      EXPECT_EQ(t.wait_exit(), 129);
    }
  }
  // Run by a script that ignores SIGHUP: the terminal's hang-up signal goes
  // to the script, the session's leader, so the program learns of it only
  // from its input ending. The script passes its status on.
  SCOPED_TRACE("from a script that ignores SIGHUP, terminal closed");
  PtyTerminal t;
  PtyOptions options;
  options.cwd = make_run_directory();
  options.args = {"-c", "trap '' HUP; " + shell_words_for(zarvform_path()) + "; exit $?"};
  t.start("/bin/sh", options);
  ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "\u00B7" && t.cell(80, 25).text == "\u2588"; }));
  t.send("Kim");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; }));
  t.hang_up();
  EXPECT_EQ(t.wait_exit(), 129);
}

// A terminal that takes no output (stopped with Ctrl-S, say) must not keep
// SIGTERM or SIGHUP from ending the program: it tries to put the terminal
// back for a moment, then ends anyway, the modes put back.
TEST(FormEndToEnd, ASignalEndsTheProgramWhileTheTerminalTakesNoOutput) {
  const termios before = fresh_pty_modes();
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    FormRun run;
    PtyTerminal& t = run.term;
    t.send("Kim");
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; }));
    t.stop_output(true);
    t.send("x");  // its echo waits
    t.pump(100);
    t.kill(sig);
    EXPECT_EQ(t.wait_exit(3000), 128 + sig);
    EXPECT_TRUE(same_modes(t.modes(), before));
    t.stop_output(false);
  }
}

TEST(FormEndToEnd, SuspendRestoresTheTerminalAndContinueRepaintsInRawMode) {
  const termios before = fresh_pty_modes();
  FormRun run;
  PtyTerminal& t = run.term;
  t.send("Kim");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; }));
  t.kill(SIGTSTP);
  ASSERT_TRUE(t.wait_stopped());
  EXPECT_TRUE(same_modes(t.modes(), before)) << "the shell gets its terminal back";
  const std::size_t before_continue = t.output().size();
  t.kill(SIGCONT);
  ASSERT_TRUE(t.wait_for([&] { return t.output().size() > before_continue + 2000; }))
      << "the screen is repainted whole";
  EXPECT_FALSE(same_modes(t.modes(), before)) << "raw mode is back";
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; })) << t.row_text(9);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

// The shell writes "Stopped" or "Terminated" and its prompt where the cursor
// is: it must be on a free line below the form, not in the current field.
TEST(FormEndToEnd, AfterASignalTheShellPromptLandsBelowTheFormNotInTheField) {
  for (int sig : {SIGTSTP, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    FormRun run;
    PtyTerminal& t = run.term;
    t.send("Kim");
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; }));
    t.kill(sig);
    if (sig == SIGTSTP) {
      ASSERT_TRUE(t.wait_stopped());
      t.pump(50);
    } else {
      EXPECT_EQ(t.wait_exit(), 128 + sig);
    }
    EXPECT_EQ(t.cursor_column(), 1);
    EXPECT_EQ(t.cursor_row(), 25);
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));
    EXPECT_EQ(t.text_at(13, 8, 3), "Kim") << "the form, one line up";
    if (sig == SIGTSTP) {
      t.kill(SIGCONT);
      EXPECT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Kim"; })) << "repainted in place";
      t.send("\x1b");
      EXPECT_EQ(t.wait_exit(), 0);
    }
  }
}

TEST(FormEndToEnd, NothingScrollsAndTheBottomRightCellIsWritten) {
  FormRun run;
  PtyTerminal& t = run.term;
  t.pump(300);
  EXPECT_EQ(t.scrolled_lines(), 0);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.scrolled_lines(), 0);
}

// On a slow link the bytes of one key may come far apart: ESCDELAY, as for
// ncurses programs, lengthens the wait that tells a lone Esc from them.
TEST(FormEndToEnd, WithESCDELAYTheBytesOfAKeyMayComeFarApart) {
  PtyTerminal t;
  PtyOptions options;
  options.env = {"ESCDELAY=1500"};
  ASSERT_TRUE(start_form(t, options)) << t.row_text(9);
  t.send("\x1b");
  t.pump(400);
  t.send("OP");  // the rest of F1
  EXPECT_TRUE(t.wait_for_text("C O N D I T I O N S")) << "the Esc was taken alone; it ended with " << t.wait_exit(0);
  t.kill(SIGTERM);
  EXPECT_EQ(t.wait_exit(), 128 + SIGTERM);
}

TEST(FormEndToEnd, SmallTerminalShowsANoticeAndIsRepaintedWhenLargeEnough) {
  PtyTerminal t;
  PtyOptions options;
  options.cwd = make_run_directory();
  options.columns = 60;
  options.rows = 20;
  t.start(zarvform_path(), options);
  ASSERT_TRUE(t.wait_for_text("at least 80x24"));
  // Unseen, it types nothing.
  t.send("Ann");
  t.pump(300);
  t.resize(80, 25);
  t.kill(SIGWINCH);
  ASSERT_TRUE(t.wait_for([&] { return t.cell(80, 25).text == "█"; })) << t.row_text(25);
  EXPECT_EQ(t.text_at(13, 9, 3), "···");
  EXPECT_FALSE(t.screen_has("at least 80x24"));
  t.send("Ann");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(13, 9, 3) == "Ann"; })) << t.row_text(9);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

TEST(FormEndToEnd, WithoutATerminalItSaysSoAndFails) {
  const std::string said = make_run_directory() + "/stderr.txt";
  const std::string cmd = shell_words_for(zarvform_path()) + " </dev/null >/dev/null 2>" + shell_quoted(said);
  // setsid: no controlling terminal at all.
  const int status = std::system(("setsid -w sh -c " + shell_quoted(cmd)).c_str());
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::ifstream in(said);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("terminal"), std::string::npos) << text;
  // The size it asks for is the one the form needs, as the small window's notice says.
  EXPECT_NE(text.find("at least 80x24."), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line: " << text;
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
