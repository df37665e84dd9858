/*
 * Runs each screen operation on a small model held in memory and checks the cells, cursor and
 * attribute it leaves. Every table row gets a fresh model with markers in its top two rows,
 * changes it through act, then reads it through check. The markers let a row tell a scroll from a
 * screen that stayed put. A separate test looks at a model nobody has touched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/screen_model.h"

namespace {

struct ModelCase {
  const char* name;
  std::function<void(ScreenModel&)> act;
  std::function<void(const ScreenModel&)> check;
};

// Puts a marker on row 1 so a scroll shows as its loss.
ScreenModel marked() {
  ScreenModel m;
  m.at(1, 1) = {'M', 0x0F};
  // A scroll by one row brings N up to row 1, so finding N there also rules out a cleared screen
  // or a scroll by two.
  m.at(1, 2) = {'N', 0x0F};
  return m;
}

TEST(ScreenModel, OperationsActAsThePcConsoleDoes) {
  const ModelCase cases[] = {
      {"plain character stored in current attribute, cursor moves right",
       [](ScreenModel& m) { model_goto_xy(m, 5, 3); m.attribute = 0x1E; model_put_char(m, 'A'); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.at(5, 3), (Cell{'A', 0x1E}));
         EXPECT_EQ(m.column, 6);
         EXPECT_EQ(m.row, 3);
       }},
      {"bell rings and leaves cursor and cells",
       [](ScreenModel& m) { model_goto_xy(m, 5, 3); model_put_char(m, 7); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.pending_bells, 1u);
         EXPECT_EQ(m.column, 5);
         // The bell is only counted as pending; the cell under the cursor must still equal a
         // default one.
         EXPECT_EQ(m.at(5, 3), Cell{});
       }},
      {"backspace moves left without erasing",
       [](ScreenModel& m) { model_goto_xy(m, 5, 3); model_put_char(m, 'x'); model_put_char(m, 8); },
       [](const ScreenModel& m) {
         // Writing x moves the cursor from 5 to 6 and the backspace brings it back to 5, on top of
         // the x.
         EXPECT_EQ(m.column, 5);
         EXPECT_EQ(m.at(5, 3).character, 'x');
       }},
      {"backspace stops at column 1",
       [](ScreenModel& m) { model_goto_xy(m, 1, 4); model_put_char(m, 8); },
       [](const ScreenModel& m) { EXPECT_EQ(m.column, 1); EXPECT_EQ(m.row, 4); }},
      {"line feed keeps the column, carriage return goes to column 1",
       [](ScreenModel& m) { model_goto_xy(m, 7, 3); model_put_char(m, 10); },
       [](const ScreenModel& m) { EXPECT_EQ(m.column, 7); EXPECT_EQ(m.row, 4); }},
      {"carriage return",
       [](ScreenModel& m) { model_goto_xy(m, 7, 3); model_put_char(m, 13); },
       [](const ScreenModel& m) { EXPECT_EQ(m.column, 1); EXPECT_EQ(m.row, 3); }},
      {"writing column 80 wraps to the next row",
       [](ScreenModel& m) { model_goto_xy(m, 80, 3); model_put_char(m, 'z'); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.at(80, 3).character, 'z');
         // The wrap happens with the write itself, not when the next character arrives.
         EXPECT_EQ(m.column, 1);
         EXPECT_EQ(m.row, 4);
       }},
      {"writing the bottom-right cell scrolls, new row blank in current attribute",
       [](ScreenModel& m) { m.attribute = 0x4F; model_goto_xy(m, 80, 25); model_put_char(m, 'z'); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.at(1, 1).character, 'N') << "row 1 scrolled away";
         // The z goes into row 25 first and the scroll then lifts it to row 24, so the order of
         // write and scroll matters.
         EXPECT_EQ(m.at(80, 24), (Cell{'z', 0x4F}));
         for (int c = 1; c <= 80; ++c) EXPECT_EQ(m.at(c, 25), (Cell{' ', 0x4F}));
         EXPECT_EQ(m.column, 1);
         EXPECT_EQ(m.row, 25);
       }},
      {"line feed on row 25 scrolls",
       [](ScreenModel& m) { model_goto_xy(m, 9, 25); model_put_char(m, 10); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.at(1, 1).character, 'N');
         EXPECT_EQ(m.row, 25);
         EXPECT_EQ(m.column, 9);
       }},
      {"poke_cell at the bottom-right never scrolls or moves the cursor",
       [](ScreenModel& m) { model_goto_xy(m, 3, 3); model_poke_cell(m, 80, 25, 219, 0x01); },
       [](const ScreenModel& m) {
         EXPECT_EQ(m.at(80, 25), (Cell{219, 0x01}));
         EXPECT_EQ(m.at(1, 1).character, 'M');
         EXPECT_EQ(m.column, 3);
         // The poked cell carries its own attribute, 0x01, while the current one keeps its
         // starting 0x07.
         EXPECT_EQ(m.attribute, 0x07);
       }},
      {"goto_xy off the screen is ignored",
       [](ScreenModel& m) {
         model_goto_xy(m, 4, 4);
         // Each bad call breaks one bound: column 81, column 0, row 26. The coordinate that is in
         // range must not be taken over either, so the cursor stays at 4, 4.
         model_goto_xy(m, 81, 1);
         model_goto_xy(m, 0, 5);
         model_goto_xy(m, 5, 26);
       },
       [](const ScreenModel& m) { EXPECT_EQ(m.column, 4); EXPECT_EQ(m.row, 4); }},
      {"clear fills with blanks in the current attribute and homes the cursor",
       [](ScreenModel& m) { m.attribute = 0x08; model_goto_xy(m, 9, 9); model_clear(m); },
       [](const ScreenModel& m) {
         for (const Cell& c : m.cells) ASSERT_EQ(c, (Cell{' ', 0x08}));
         EXPECT_EQ(m.column, 1);
         EXPECT_EQ(m.row, 1);
       }},
      {"set_foreground keeps the background",
       [](ScreenModel& m) { m.attribute = 0x9A; model_set_foreground(m, 14); },
       [](const ScreenModel& m) { EXPECT_EQ(m.attribute, 0x1E); }},
      {"set_foreground above 15 sets blink",
       [](ScreenModel& m) { m.attribute = 0x10; model_set_foreground(m, 20); },
       [](const ScreenModel& m) { EXPECT_EQ(m.attribute, 0x94); }},
      {"set_background keeps foreground and blink",
       [](ScreenModel& m) { m.attribute = 0x8F; model_set_background(m, 9); },
       [](const ScreenModel& m) { EXPECT_EQ(m.attribute, 0x9F); }},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel m = marked();
    c.act(m);
    c.check(m);
  }
}

TEST(ScreenModel, StartsAsDosFindsIt) {
  const ScreenModel m;
  EXPECT_EQ(m.attribute, 0x07);
  EXPECT_EQ(m.column, 1);
  EXPECT_EQ(m.row, 1);
  EXPECT_TRUE(m.cursor_visible());
}

}  // namespace
