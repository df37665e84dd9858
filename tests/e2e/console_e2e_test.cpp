// How the real program treats its terminal: small windows, resizes and
// suspends at any wait, read through libvterm in a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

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
// screen.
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

}  // namespace
