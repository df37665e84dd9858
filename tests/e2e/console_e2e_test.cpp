// How the real program treats its terminal: small windows, resizes and
// suspends at any wait, read through libvterm in a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "console/vga_palette.h"
#include "support/pty_terminal.h"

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
  const std::string notice = "ZARVFORM needs a terminal of at least 80x25 (this one is 30x10).";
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
      const std::string notice = "ZARVFORM needs a terminal of at least 80x25 (this one is 40x12).";
      EXPECT_TRUE(t.wait_for([&] { return screen_text(t, 12) == notice; })) << screen_text(t, 12);
    }
    EXPECT_EQ(t.wait_exit(), 0);
  }
}

// The Linux console's palette set to VGA's, ANSI order, and its reset.
constexpr const char* LINUX_VGA_PALETTE =
    "\x1b]P0000000\x1b]P1aa0000\x1b]P200aa00\x1b]P3aa5500\x1b]P40000aa\x1b]P5aa00aa\x1b]P600aaaa\x1b]P7aaaaaa"
    "\x1b]P8555555\x1b]P9ff5555\x1b]Pa55ff55\x1b]Pbffff55\x1b]Pc5555ff\x1b]Pdff55ff\x1b]Pe55ffff\x1b]Pfffffff";
constexpr const char* LINUX_PALETTE_RESET = "\x1b]R";

// Whether the palette is left as the console had it: reset after the last
// time it was set.
bool palette_put_back(const std::string& out) {
  const auto reset = out.rfind(LINUX_PALETTE_RESET);
  return reset != std::string::npos && reset > out.rfind(LINUX_VGA_PALETTE);
}

TEST(ConsoleEndToEnd, LinuxConsolePaletteIsVgaWhileRunningAndPutBackOnEveryWayOut) {
  const struct {
    const char* name;
    int signal;  // 0: Esc ends the form
    int status;
  } ways_out[] = {{"normal end", 0, 0}, {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"crash", SIGSEGV, 128 + SIGSEGV},
                  {"SIGHUP", SIGHUP, 128 + SIGHUP}};
  for (const auto& way : ways_out) {
    SCOPED_TRACE(way.name);
    PtyTerminal t;
    PtyOptions options;
    options.env = {"TERM=linux"};
    options.bold_is_bright = true;
    ASSERT_TRUE(start_form(t, options));
    const std::string& out = t.output();
    const auto set = out.find(LINUX_VGA_PALETTE);
    ASSERT_NE(set, std::string::npos);
    EXPECT_LT(set, out.find("\x1b[2J")) << "set before the first frame";
    EXPECT_FALSE(palette_put_back(out));
    // Typed text is bright white: bold, in the palette's exact colour.
    t.send("Z");
    ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 9).text == "Z"; }));
    EXPECT_EQ(t.cell(13, 9).fg, VGA_PALETTE[15]);
    EXPECT_TRUE(t.cell(13, 9).bold);

    if (way.signal) t.kill(way.signal);
    else t.send("\x1b");
    EXPECT_EQ(t.wait_exit(), way.status);
    EXPECT_TRUE(palette_put_back(t.output()));
  }
}

TEST(ConsoleEndToEnd, LinuxConsolePaletteIsPutBackOnSuspendAndSetAgainOnContinue) {
  PtyTerminal t;
  PtyOptions options;
  options.env = {"TERM=linux"};
  options.bold_is_bright = true;
  ASSERT_TRUE(start_form(t, options));
  t.kill(SIGTSTP);
  ASSERT_TRUE(t.wait_stopped());
  t.pump(50);
  EXPECT_TRUE(palette_put_back(t.output())) << "the shell gets its own colours";
  const std::size_t stopped_at = t.output().size();

  t.kill(SIGCONT);
  ASSERT_TRUE(t.wait_for([&] { return t.output().find(LINUX_VGA_PALETTE, stopped_at) != std::string::npos; }));
  EXPECT_FALSE(palette_put_back(t.output()));
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(palette_put_back(t.output()));
}

}  // namespace
