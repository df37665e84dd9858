// The field editor, one key at a time, through the form loop's pass.
#include <gtest/gtest.h>

#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "data/screen_image.h"
#include "form/field_editor.h"
#include "form/form_state.h"
#include "support/recording_sim.h"

namespace {

// The form as the loop has it once field `field`, holding `text`, became
// current and had its first pass.
void enter_field(int field, const std::string& text) {
  start_form();
  g_state.current_field = static_cast<std::uint8_t>(field);
  field_value(field).assign(text);
  form_pass(0);
}

// One pass with `typed` arriving as the terminal's bytes.
void pass(SimConsole& sim, const std::string& typed) {
  sim.type(typed);
  form_pass(0);
}

// The screen as the next pass shows it while it waits.
const ScreenModel& next_wait(RecordingSim& sim) {
  form_pass(0);
  return sim.shots.back();
}

Cell image_cell(int column, int row) {
  const int k = (row - 1) * 80 + column - 1;
  return Cell{FORM_SCREEN.bytes[2 * k], FORM_SCREEN.bytes[2 * k + 1]};
}

struct EditCase {
  const char* name;
  int field;
  std::string text;
  std::string typed;       // the key, as the terminal sends it
  std::string want_text;   // the field's text after the next pass stored it
  int want_field;          // current field after the key
  int want_cursor_column;  // where the cursor waits in the next pass
  // The edited field on screen, when it differs from want_text: '.' for a
  // dot. Dots fill the rest.
  const char* want_cells = nullptr;
};

// The field's cells as text: its characters in white, '.' for a dot cell,
// '?' for anything else.
std::string field_cells(const SimConsole& sim, int field) {
  const FieldSpec& f = field_spec(field);
  std::string out;
  for (int i = 0; i < f.max_length; ++i) {
    const Cell& cell = sim.screen().at(f.column + i, f.row);
    if (cell == Cell{FILL_CHAR, FILL_ATTR})
      out += '.';
    else
      out += cell.attribute == TEXT_ATTR ? static_cast<char>(cell.character) : '?';
  }
  return out;
}

TEST(FieldEditor, KeysFollowEachFieldsRules) {
  const EditCase cases[] = {
      {"free text takes a letter", 1, "Ab", "c", "Abc", 1, 16},
      {"free text takes CP437 above 127", 1, "", "\u00E9", "\x82", 1, 14},
      {"free text takes Ctrl-C as a character", 5, "x", "\x03", "x\x03", 5, 13},
      {"free text takes Ctrl-A as its smiley", 10, "", "\x01", "\x01", 10, 36},
      {"free text refuses a line feed", 12, "x", "\n", "x", 12, 36},
      {"free text refuses a bell", 11, "x", "\x07", "x", 11, 36},
      {"free text refuses Ctrl-Z", 7, "x", "\x1a", "x", 7, 45},
      {"free text full ignores a letter", 1, std::string(19, 'h'), "z", std::string(19, 'h'), 1, 32},
      {"Enter on a field with text moves on", 1, "Bob", "\r", "Bob", 2, 14},
      {"Enter on an empty field does nothing", 6, "", "\r", "", 6, 42},
      {"Enter on field 12 goes round to 1", 12, "x", "\r", "x", 1, 13},
      {"Backspace deletes the last character", 7, "Dark", "\x7f", "Dar", 7, 47, "Dar "},
      {"Backspace on an empty field does nothing", 7, "", "\x7f", "", 7, 44},
      {"Backspace in a full free-text field", 1, std::string(19, 'h'), "\x7f", std::string(18, 'h'), 1, 31,
       "hhhhhhhhhhhhhhhhhh "},
      {"date takes a digit", 2, "", "1", "1", 2, 15},
      {"date refuses a letter", 2, "1", "a", "1", 2, 15},
      {"date refuses a blank", 3, "", " ", "", 3, 17},
      {"date refuses +", 4, "", "+", "", 4, 20},
      {"date refuses -", 2, "", "-", "", 2, 14},
      {"second digit of field 2 moves on to 3", 2, "1", "2", "12", 3, 17},
      {"second digit of field 3 moves on to 4", 3, "0", "5", "05", 4, 20},
      {"second digit of field 4 stays", 4, "7", "0", "70", 4, 22},
      {"field 4 full ignores a third digit", 4, "70", "1", "70", 4, 22},
      {"field 2 entered full ignores digits", 2, "12", "3", "12", 2, 16},
      {"Backspace in a full date part", 3, "05", "\x7f", "0", 3, 18, "0 "},
      {"Enter on the date moves on", 4, "70", "\r", "70", 5, 11},
      {"phone takes digits", 8, "555", "1", "5551", 8, 50},
      {"phone takes + anywhere", 8, "", "+", "+", 8, 47},
      {"phone takes - again", 8, "1-", "-", "1--", 8, 49},
      {"phone refuses a letter", 8, "1", "a", "1", 8, 47},
      {"phone refuses a blank", 8, "1", " ", "1", 8, 47},
      {"phone full ignores a digit", 8, std::string(28, '9'), "1", std::string(28, '9'), 8, 74},
      {"Backspace in a full phone field", 8, std::string(28, '9'), "\x7f", std::string(27, '9'), 8, 73,
       "999999999999999999999999999 "},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSim sim;
    enter_field(c.field, c.text);
    pass(sim, c.typed);
    const FieldSpec& edited_spec = field_spec(c.field);
    const std::string cells = c.want_cells ? c.want_cells : c.want_text;
    EXPECT_EQ(field_cells(sim, c.field), cells + std::string(edited_spec.max_length - cells.size(), '.'));
    EXPECT_EQ(g_state.current_field, c.want_field);
    // The next pass stores the buffer (or the move stored it already).
    const ScreenModel& waiting = next_wait(sim);
    EXPECT_EQ(waiting.column, c.want_cursor_column);
    EXPECT_EQ(waiting.row, field_spec(c.want_field).row);
    // ... and shows it with dots behind, up to the field's last cell.
    EXPECT_EQ(field_cells(sim, c.field), c.want_text + std::string(edited_spec.max_length - c.want_text.size(), '.'));
    const int edited = c.field;
    EXPECT_EQ(std::string(field_value(edited).view()), c.want_text);
    EXPECT_LE(field_value(edited).length, field_spec(edited).max_length);
  }
}

// Outside the prompt slot, which every pass draws.
bool same_outside_slot(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (!(row == 23 && column >= 33 && column < 50) && !(a.at(column, row) == b.at(column, row)))
        return false;
  return true;
}

TEST(FieldEditor, BackspaceInAnEmptyFieldChangesNoCell) {
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    SimConsole sim;
    enter_field(field, "");
    const ScreenModel before = sim.screen();
    pass(sim, "\x7f");
    EXPECT_TRUE(same_outside_slot(sim.screen(), before)) << "field " << field;
    EXPECT_EQ(sim.screen().at(16, 11), image_cell(16, 11)) << "the date's first / stays";
    EXPECT_EQ(sim.screen().at(19, 11), image_cell(19, 11)) << "the date's second / stays";
  }
}

TEST(FieldEditor, RedrawShowsTextInWhiteAndDotsBehindIt) {
  RecordingSim sim;
  enter_field(1, "Hi");
  EXPECT_EQ(sim.row_text(9, 13, 14), "Hi");
  for (int c = 13; c <= 14; ++c) EXPECT_EQ(sim.screen().at(c, 9).attribute, TEXT_ATTR);
  for (int c = 15; c <= 31; ++c) EXPECT_EQ(sim.screen().at(c, 9), (Cell{FILL_CHAR, FILL_ATTR})) << c;
  EXPECT_EQ(sim.screen().at(32, 9), image_cell(32, 9)) << "nothing beyond the field";
  const ScreenModel& waiting = next_wait(sim);
  EXPECT_EQ(waiting.column, 15);
  EXPECT_EQ(waiting.attribute, TEXT_ATTR);
}

TEST(FieldEditor, BackspaceBlanksTheCellAndTheNextPassDotsIt) {
  RecordingSim sim;
  enter_field(5, "A");
  pass(sim, "\x7f");
  EXPECT_EQ(sim.screen().at(11, 13), (Cell{' ', TEXT_ATTR}));
  const ScreenModel& waiting = next_wait(sim);
  EXPECT_EQ(waiting.column, 11);
  EXPECT_EQ(waiting.at(11, 13), (Cell{FILL_CHAR, FILL_ATTR}));
  EXPECT_TRUE(field_value(5).empty());
}

TEST(FieldEditor, EchoStandsOverTheFirstDot) {
  SimConsole sim;
  enter_field(9, "");
  pass(sim, "2");
  EXPECT_EQ(sim.screen().at(35, 16), (Cell{'2', TEXT_ATTR}));
  EXPECT_EQ(sim.screen().at(36, 16), (Cell{FILL_CHAR, FILL_ATTR}));
}

TEST(FieldEditor, FilledDatePartIsStoredBeforeTheMoveAndNextPartLoaded) {
  RecordingSim sim;
  field_value(3).assign("0");
  enter_field(2, "1");
  pass(sim, "9");
  EXPECT_EQ(std::string(field_value(2).view()), "19");
  EXPECT_EQ(sim.screen().at(15, 11).character, '9');
  const ScreenModel& waiting = next_wait(sim);  // field 3 is loaded with its stored text
  EXPECT_EQ(std::string(g_state.edit_buffer.view()), "0");
  EXPECT_EQ(waiting.column, 18);
  pass(sim, "5");
  EXPECT_EQ(g_state.current_field, 4);
  EXPECT_EQ(std::string(field_value(3).view()), "05");
}

TEST(FieldEditor, StoredBellRingsAtEveryRedrawAndLineFeedMovesTheRest) {
  SimConsole sim;
  enter_field(11, std::string("a\x07" "b", 3));
  form_pass(0);
  console_flush();
  EXPECT_EQ(sim.bells, 2u);
  enter_field(12, std::string("x\ny", 3));
  EXPECT_EQ(sim.screen().at(35, 21).character, 'x');
  EXPECT_EQ(sim.screen().at(36, 22).character, 'y');
}

}  // namespace
