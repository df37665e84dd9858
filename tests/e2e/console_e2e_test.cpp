// How the real program treats its terminal: small windows, resizes and
// suspends at any wait, read through libvterm in a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "console/vga_palette.h"
#include "support/pty_terminal.h"
#include "support/scratch_dir.h"

namespace {

// The rows of the screen read as one text, a blank between rows.
std::string screen_text(const PtyTerminal& t, int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    std::string line = t.row_text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

TEST(ConsoleEndToEnd, EndingInASmallWindowLeavesWhatFitsOfTheLastScreenAndTheCursorBelow) {
  PtyTerminal t;
  PtyOptions options;
  options.cwd = make_run_directory();
  options.columns = 30;
  options.rows = 10;
  t.start(zarvform_path(), options);
  const std::string notice = "ZARVFORM needs a terminal of at least 80x24 (this one is 30x10).";
  ASSERT_TRUE(t.wait_for([&] { return screen_text(t, 10) == notice; })) << screen_text(t, 10);

  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_EQ(t.row_text(1), "If you see this line you are a");
  EXPECT_EQ(t.row_text(2), "or you forgot to fill in your ");
  EXPECT_EQ(t.cursor_column(), 1);
  EXPECT_EQ(t.cursor_row(), 3);
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.scrolled_lines(), 0);
  EXPECT_EQ(screen_text(t, 10).find("80x25"), std::string::npos);
}

// During the wait before saving (the cursor hidden, the prompt frozen) the
// terminal loses its picture; it must come back then, not with the closing
// screen. The test acts as soon as it sees the cursor go, well inside the
// 2 s the wait lasts.
TEST(ConsoleEndToEnd, TheWaitBeforeSavingAnswersAResizeOrAContinueAtOnce) {
  const struct {
    const char* name;
    bool suspend;
  } cases[] = {{"resize", false}, {"Ctrl-Z then fg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyTerminal t;
    ASSERT_TRUE(start_form(t));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
    if (c.suspend) {
      t.kill(SIGTSTP);
      ASSERT_TRUE(t.wait_stopped());
      t.show_foreign("\x1b[H\x1b[2J$ fg\r\n");
      t.kill(SIGCONT);
      // The form again, its bottom-right cell included, and the cursor
      // hidden as the model has it.
      EXPECT_TRUE(t.wait_for([&] { return t.cell(80, 25).text == "\u2588" && t.cell(13, 9).text == "\u00B7"; }));
      EXPECT_FALSE(t.cursor_visible());
    } else {
      t.resize(40, 12);
      t.kill(SIGWINCH);
      const std::string notice = "ZARVFORM needs a terminal of at least 80x24 (this one is 40x12).";
      EXPECT_TRUE(t.wait_for([&] { return screen_text(t, 12) == notice; })) << screen_text(t, 12);
    }
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// The terminals whose 16-colour palette the program sets to VGA's, ANSI
// order, and puts back.
struct PaletteTerminal {
  const char* term;
  const char* set;
  const char* reset;
  bool bold_is_bright;
};
constexpr PaletteTerminal PALETTE_TERMINALS[] = {
    {"TERM=linux",
     "\x1b]P0000000\x1b]P1aa0000\x1b]P200aa00\x1b]P3aa5500\x1b]P40000aa\x1b]P5aa00aa\x1b]P600aaaa\x1b]P7aaaaaa"
     "\x1b]P8555555\x1b]P9ff5555\x1b]Pa55ff55\x1b]Pbffff55\x1b]Pc5555ff\x1b]Pdff55ff\x1b]Pe55ffff\x1b]Pfffffff",
     "\x1b]R", true},
    {"TERM=xterm",
     "\x1b]4;0;rgb:00/00/00;1;rgb:aa/00/00;2;rgb:00/aa/00;3;rgb:aa/55/00;4;rgb:00/00/aa;5;rgb:aa/00/aa;"
     "6;rgb:00/aa/aa;7;rgb:aa/aa/aa;8;rgb:55/55/55;9;rgb:ff/55/55;10;rgb:55/ff/55;11;rgb:ff/ff/55;"
     "12;rgb:55/55/ff;13;rgb:ff/55/ff;14;rgb:55/ff/ff;15;rgb:ff/ff/ff\x1b\\",
     "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\", false},
};

// Whether the palette is left as the terminal had it: reset after the last
// time it was set.
bool palette_put_back(const PaletteTerminal& kind, const std::string& out) {
  const auto reset = out.rfind(kind.reset);
  return reset != std::string::npos && reset > out.rfind(kind.set);
}

TEST(ConsoleEndToEnd, PaletteIsVgaWhileRunningAndPutBackOnEveryWayOut) {
  const struct {
    const char* name;
    int signal;  // 0: Esc ends the form
    int status;
  } ways_out[] = {{"normal end", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"crash", SIGSEGV, 128 + SIGSEGV},
                  {"SIGHUP", SIGHUP, 128 + SIGHUP}};
  for (const PaletteTerminal& kind : PALETTE_TERMINALS) {
    for (const auto& way : ways_out) {
      SCOPED_TRACE(std::string(kind.term) + ", " + way.name);
      PtyTerminal t;
      PtyOptions options;
      options.env = {kind.term};
      options.bold_is_bright = kind.bold_is_bright;
      ASSERT_TRUE(start_form(t, options));
      const std::string& out = t.output();
      const auto set = out.find(kind.set);
      ASSERT_NE(set, std::string::npos);
      EXPECT_LT(set, out.find("\x1b[2J")) << "set before the first frame";
      EXPECT_FALSE(palette_put_back(kind, out));
      // Typed text is bright white, in the palette's exact colour.
      t.send("Z");
      ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "Z"; }));
      EXPECT_EQ(t.cell(13, 9).fg, VGA_PALETTE[15]);
      EXPECT_EQ(t.cell(13, 9).bold, kind.bold_is_bright);

      if (way.signal) t.kill(way.signal);
      else t.send("\x1b");
      EXPECT_EQ(t.wait_exit(), way.status);
      EXPECT_TRUE(palette_put_back(kind, t.output()));
    }
  }
}

TEST(ConsoleEndToEnd, PaletteIsPutBackOnSuspendAndSetAgainOnContinue) {
  for (const PaletteTerminal& kind : PALETTE_TERMINALS) {
    SCOPED_TRACE(kind.term);
    PtyTerminal t;
    PtyOptions options;
    options.env = {kind.term};
    options.bold_is_bright = kind.bold_is_bright;
    ASSERT_TRUE(start_form(t, options));
    t.kill(SIGTSTP);
    ASSERT_TRUE(t.wait_stopped());
    t.pump(50);
    EXPECT_TRUE(palette_put_back(kind, t.output())) << "the shell gets its own colours";
    const std::size_t stopped_at = t.output().size();

    t.kill(SIGCONT);
    ASSERT_TRUE(t.wait_for([&] { return t.output().find(kind.set, stopped_at) != std::string::npos; }));
    EXPECT_FALSE(palette_put_back(kind, t.output()));
    t.send("\x1b");
    EXPECT_EQ(t.wait_exit(), 0);
    EXPECT_TRUE(palette_put_back(kind, t.output()));
  }
}

// A ZARVFORM_COLORS that names no mode: one line on standard error, left
// below the last screen; the guess stands.
TEST(ConsoleEndToEnd, UnknownColourChoiceIsSaidOnceAtTheEnd) {
  const std::string dir = make_run_directory();
  PtyTerminal t;
  PtyOptions options;
  options.cwd = dir;
  options.env = {"ZARVFORM_COLORS=24-bit"};
  options.stderr_path = dir + "/stderr.txt";
  ASSERT_TRUE(start_form(t, options));
  EXPECT_NE(t.output().find(PALETTE_TERMINALS[1].set), std::string::npos) << "16 colours, as guessed for xterm";
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  const std::string said = read_bytes(dir + "/stderr.txt");
  EXPECT_NE(said.find("ZARVFORM_COLORS=\"24-bit\""), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
