// The form and the conditions screen as the real program shows them in a
// terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "console/renderer.h"
#include "data/screen_image.h"
#include "support/pty_terminal.h"

namespace {

// Cells of the terminal that differ from the image, as "column,row" notes;
// blanks are compared by their background only.
std::string differences(const PtyTerminal& t, const ScreenImage& image, int from_row, int to_row) {
  std::string out;
  for (int row = from_row; row <= to_row; ++row)
    for (int column = 1; column <= 80; ++column) {
      const int k = (row - 1) * 80 + column - 1;
      std::uint8_t c = image.bytes[2 * k];
      std::uint8_t a = image.bytes[2 * k + 1];
      if (k == 1999) {
        c = image.last_character;
        a = image.last_attribute;
      }
      const TermCell cell = t.cell(column, row);
      std::string glyph;
      append_utf8(glyph, cp437_to_unicode(c));
      const bool blank = c == ' ' || c == 0;
      const bool same = cell.text == (blank ? " " : glyph) &&
                        cell.bg == VGA_PALETTE[(a >> 4) & 7] &&
                        (blank || cell.fg == VGA_PALETTE[a & 15]);
      if (!same) out += " " + std::to_string(column) + "," + std::to_string(row);
    }
  return out;
}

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

}  // namespace
