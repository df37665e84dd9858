// The form and the conditions screen as the real program shows them in a
// terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/vga_palette.h"
#include "data/screen_image.h"
#include "support/pty_terminal.h"
#include "support/screen_expectations.h"

namespace {

TEST(ScreensEndToEnd, FormAtStartConditionsOnF1AndTheAnswersBackOnEsc) {
  PtyTerminal t;
  ASSERT_TRUE(start_form(t)) << t.row_text(9);

  // The whole form as the image has it (the slot aside, which the prompt
  // sweeps), nothing scrolled, the last cell holding its pair.
  EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  EXPECT_EQ(differences(t, FORM_SCREEN, 24, 25), "");
  EXPECT_EQ(t.cell(80, 25).text, "█");
  EXPECT_EQ(t.cell(80, 25).fg, VGA_PALETTE[1]);
  EXPECT_EQ(t.scrolled_lines(), 0);

  t.send("Zed");
  ASSERT_TRUE(t.wait_for([&] { return t.cell(15, 9).text == "d"; })) << t.row_text(9);

  t.send("\x1bOP");
  ASSERT_TRUE(t.wait_for_text("C O N D I T I O N S")) << t.row_text(15);
  EXPECT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
  EXPECT_TRUE(t.wait_for([&] { return t.row_text(25).substr(31, 17) == "PRESS ESC TO QUIT"; }))
      << t.row_text(25);
  EXPECT_EQ(differences(t, CONDITIONS_SCREEN, 1, 24), "");
  EXPECT_EQ(t.scrolled_lines(), 0);

  t.send("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.cell(1, 17).text != "─" && t.cell(13, 9).text == "Z"; }))
      << t.row_text(9);
  std::string field;
  for (int c = 13; c <= 17; ++c) field += t.cell(c, 9).text;
  EXPECT_EQ(field, "Zed··");
  EXPECT_EQ(t.cell(13, 9).fg, VGA_PALETTE[15]);
  EXPECT_TRUE(t.wait_for([&] { return t.cursor_visible(); }));
  // The Esc stayed on the conditions screen: the form goes on in field 1.
  t.send("x");
  EXPECT_TRUE(t.wait_for([&] { return t.cell(16, 9).text == "x"; })) << t.row_text(9);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

// A terminal of 24 rows (xterm's and PuTTY's default) gets the form without
// its bottom art row and the conditions screen without its top row.
TEST(ScreensEndToEnd, ATerminalOf24RowsShowsEachScreenWithItsPrompt) {
  PtyTerminal t;
  PtyOptions options;
  options.rows = 24;
  t.start(zarvform_path(), [&] {
    options.cwd = make_run_directory();
    return options;
  }());
  // The first paint may come over several reads: waited for whole.
  EXPECT_TRUE(t.wait_for([&] {
    return differences(t, FORM_SCREEN, 1, 22).empty() && differences(t, FORM_SCREEN, 24, 24).empty();
  })) << differences(t, FORM_SCREEN, 1, 22) << " /" << differences(t, FORM_SCREEN, 24, 24);
  EXPECT_TRUE(t.wait_for([&] { return t.text_at(33, 23, 17) == "PRESS ESC TO SAVE"; })) << t.row_text(23);
  t.send("\x1bOP");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(32, 24, 17) == "PRESS ESC TO QUIT"; })) << t.row_text(24);
  EXPECT_EQ(differences(t, CONDITIONS_SCREEN, 2, 24, 1), "");
  t.send("\x1b");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(33, 23, 17) == "PRESS ESC TO SAVE" ||
                                      t.text_at(33, 23, 17) == "PRESS F1 FOR INFO"; }))
      << t.row_text(23);
  EXPECT_EQ(differences(t, FORM_SCREEN, 1, 22), "");
  EXPECT_EQ(t.scrolled_lines(), 0);
  t.send("\x1b");
  EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
