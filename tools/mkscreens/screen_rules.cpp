/*
 * Judges whether the finished art matches the layout the program expects. For a screen it first
 * builds a plan that says what each of the 2000 cells must hold, then compares the image with it
 * cell by cell; prompts and header art are checked by direct loops. Findings are collected as
 * RuleBreak entries instead of being thrown, so a caller can show them together, and an empty list
 * means that the rules hold. Plans are built in layers, background and art before texts and
 * fields, because a text laid over a part already placed is itself recorded as a break.
 */
#include "screen_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "form/form_state.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int CELLS = COLUMNS * ROWS;

constexpr std::uint8_t BLANK = ' ';
constexpr std::uint8_t LINE = 196;
constexpr std::uint8_t RIGHT_TEE = 180;  // the '┤' of "Z<┤RVO"

// The only characters art may use besides blanks: ░ ▒ ▓ █ ▄ ▌ ▐ ▀.
constexpr std::array<std::uint8_t, 8> BLOCKS{176, 177, 178, 219, 220, 221, 222, 223};

using AttributeList = std::vector<std::uint8_t>;

// Attributes an art region may use. The high four bits are the background and the low four the
// foreground: 0x2A is light green on green. Plans keep pointers to these lists, so they have to
// outlive any plan, as objects at namespace scope do.
const AttributeList FORM_BAND_ATTRIBUTES{0x02, 0x2A, 0x01, 0x05, 0x07, 0x15,
                                         0x17, 0x19, 0x22, 0x71, 0x7F};
const AttributeList FORM_BORDER_ATTRIBUTES{0x01, 0x19, 0x71, 0x05, 0x08, 0x10, 0x11, 0x15};
const AttributeList LOGO_ATTRIBUTES{0x05, 0x0C, 0x5D, 0x09, 0x01, 0x04, 0x06, 0x07,
                                    0x0D, 0x1C, 0x59, 0x5C, 0x5F, 0x6C, 0x7C};

// What one cell must hold.
struct Expect {
  enum Kind {
    Exact,         // this character in this attribute
    BlankOnBlack,  // a blank on a black background
    BlankOn,       // a blank on background `attribute` >> 4 (the title bars)
    Art,           // a block character or blank in one of `art_attributes`
  } kind = BlankOnBlack;
  std::uint8_t character = BLANK;
  std::uint8_t attribute = 0x07;
  // Set for Art cells and null for the other kinds; check follows it without a test.
  const AttributeList* art_attributes = nullptr;
  // Names the part in messages, both when a cell is wrong and when two parts collide.
  std::string what = "background";
  bool placed = false;  // set by a text, field, slot or art region, which must not overlap
};

// The expected screen under construction. Its own faults travel with it, and check puts them ahead
// of the image's.
struct Plan {
  std::array<Expect, CELLS> cells{};
  std::vector<RuleBreak> breaks;  // plan faults: a text laid over another part

  // Columns and rows start at 1, as on the screen: (1, 1) is cell 0 and (80, 25) is 24 * 80 + 79 =
  // 1999. Nothing tests the range, so callers must keep to it.
  Expect& at(int column, int row) { return cells[(row - 1) * COLUMNS + (column - 1)]; }

  void exact(int column, int row, std::uint8_t character, std::uint8_t attribute,
             const std::string& what) {
    Expect& e = at(column, row);
    // The overlap has to be noted before the next line replaces the old entry, whose name goes
    // into the message. The later part still wins, so checking goes on against it.
    if (e.placed) breaks.push_back({column, row, what + " overlaps " + e.what});
    e = Expect{Expect::Exact, character, attribute, nullptr, what, true};
  }
  // Blanks in the text are demanded too, in the text's own attribute. There is no wrapping test: a
  // text too long for its row would go on into the next one.
  void text(int column, int row, std::string_view chars, std::uint8_t attribute,
            const std::string& what) {
    for (std::size_t i = 0; i < chars.size(); ++i)
      exact(column + static_cast<int>(i), row, static_cast<std::uint8_t>(chars[i]), attribute,
            what);
  }
  // Replaces what is there without an overlap test, so art must be laid before texts. In that
  // order a text that strays into the art is reported.
  void art(int first_column, int last_column, int row, const AttributeList& attributes,
           const std::string& what) {
    for (int column = first_column; column <= last_column; ++column)
      at(column, row) = Expect{Expect::Art, BLANK, 0, &attributes, what, true};
  }
};

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Printable ASCII is shown as itself with its number, for instance 'Z' (90) in 0x2A. Other codes
// appear as a number alone, because a control code would disturb the terminal.
std::string show_cell(std::uint8_t character, std::uint8_t attribute) {
  char buffer[48];
  if (character >= 32 && character < 127)
    std::snprintf(buffer, sizeof buffer, "'%c' (%u) in 0x%02X", character, character, attribute);
  else
    std::snprintf(buffer, sizeof buffer, "character %u in 0x%02X", character, attribute);
  return buffer;
}

bool is_block(std::uint8_t character) {
  return std::find(BLOCKS.begin(), BLOCKS.end(), character) != BLOCKS.end();
}

// A title bar: three copies of the group's banner; letters in `letters`, the
// '<' and '┤' in `marks`, every other cell a blank on the bar's colour.
void title_bar(Plan& plan, int row, std::uint8_t letters, std::uint8_t marks) {
  // The whole row is filled first, without marking it as placed, so the banners can go on top
  // without counting as overlaps. Of the letters' attribute, only the background half is compared
  // for these blanks.
  for (int column = 1; column <= COLUMNS; ++column)
    plan.at(column, row) = Expect{Expect::BlankOn, BLANK, letters, nullptr, "title bar"};
  static constexpr std::array<std::uint8_t, 24> BANNER{
      'Z', '<', RIGHT_TEE, 'R', 'V', 'O', ' ', 'D', 'I', 'S', 'T', 'R',
      'O', ' ', 'A', 'P', 'P', 'L', 'Y', ' ', 'F', 'O', 'R', 'M'};
  // A banner is 24 cells wide, so the copies cover columns 3..26, 29..52 and 55..78, with two
  // blanks before, between and after them.
  for (int start : {3, 29, 55})
    for (int i = 0; i < 24; ++i) {
      const std::uint8_t c = BANNER[i];
      // The gaps between words keep the looser bar rule: the background must match and the
      // foreground is free.
      if (c == ' ') continue;
      const std::uint8_t attribute = (c == '<' || c == RIGHT_TEE) ? marks : letters;
      plan.exact(start + i, row, c, attribute, "title bar banner");
    }
}

// A form label: in each word the first letter light green, the second
// green, the rest light grey; ':' and '/' white; "DOB" all light grey.
void label(Plan& plan, int column, int row, std::string_view text) {
  const std::string what = "label " + quoted(text);
  std::size_t word_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const int at = column + static_cast<int>(i);
    if (c == ' ') {
      // A blank inside a label may have any foreground, so it does not go through exact. It is
      // still marked as placed, so a field laid over it is reported.
      plan.at(at, row) = Expect{Expect::BlankOnBlack, BLANK, 0x07, nullptr, what, true};
      word_start = i + 1;
      continue;
    }
    std::uint8_t attribute = 0x07;
    if (c == ':' || c == '/') {
      attribute = 0x0F;
      // Punctuation ends a word as a blank does, so the letter after a slash counts as a first
      // letter again.
      word_start = i + 1;
    } else if (!text.substr(word_start).starts_with("DOB")) {
      if (i == word_start) attribute = 0x0A;
      if (i == word_start + 1) attribute = 0x02;
    }
    plan.exact(at, row, static_cast<std::uint8_t>(c), attribute, what);
  }
}

// A prompt slot: the text in brackets, brackets dark grey, inside light grey.
void slot(Plan& plan, int column, int row, std::string_view inside, const std::string& what) {
  plan.exact(column, row, '[', 0x08, what);
  plan.text(column + 1, row, inside, 0x07, what);
  plan.exact(column + 1 + static_cast<int>(inside.size()), row, ']', 0x08, what);
}

// Title bars and art come first, then labels, fields and the prompt slot, so a label or field that
// runs into the ornament shows up as an overlap.
Plan form_plan() {
  Plan plan;
  title_bar(plan, 1, 0x2A, 0x28);
  // The last cell of this bar is replaced just below by a stricter rule that also fixes the
  // foreground. It is written straight into the cells, so no overlap is recorded.
  title_bar(plan, 25, 0x19, 0x18);
  // The image's own last cell; draw_screen stores the fixed pair instead.
  plan.cells[CELLS - 1] = Expect{Expect::Exact, BLANK, 0x19, nullptr, "last cell"};

  for (int row = 2; row <= 8; ++row) plan.art(1, COLUMNS, row, FORM_BAND_ATTRIBUTES, "ornament");
  for (int row = 9; row <= 24; ++row) {
    // The side borders widen towards the bottom. Row 21 has art in columns 1..4 and 76..80, row 23
    // in 1..7 and 74..80, row 24 in 1..14 and 69..80. The cells between them keep the default and
    // must be blank on black unless a later part claims them.
    const int left_end = row <= 21 ? 4 : row == 22 ? 6 : row == 23 ? 7 : 14;
    const int right_start = row <= 22 ? 76 : row == 23 ? 74 : 69;
    plan.art(1, left_end, row, FORM_BORDER_ATTRIBUTES, "left border");
    plan.art(right_start, COLUMNS, row, FORM_BORDER_ATTRIBUTES, "right border");
  }

  label(plan, 5, 9, "Handle:");
  label(plan, 33, 9, "Country:");
  label(plan, 5, 11, "Age/DOB:");
  label(plan, 33, 11, "Boardname:");
  label(plan, 5, 13, "City:");
  label(plan, 33, 13, "Boardnumber:");
  label(plan, 22, 16, "Modem Speed:");
  label(plan, 18, 18, "Average Callers:");
  label(plan, 14, 20, "Groups/Affiliations:");

  // The dotted areas come from the same table as the fields themselves, so moving or lengthening a
  // field there makes the old art fail until it is redrawn.
  for (const FieldSpec& field : FIELD_TABLE)
    for (int i = 0; i < field.max_length; ++i)
      plan.exact(field.column + i, field.row, FILL_CHAR, FILL_ATTR,
                 "field area " + std::to_string(field.number));
  plan.exact(16, 11, '/', 0x0F, "date separator");
  plan.exact(19, 11, '/', 0x0F, "date separator");

  // The brackets stand just outside the prompt's 17 cells.
  slot(plan, FORM_PROMPT_COLUMN - 1, FORM_PROMPT_ROW, SAVE_PROMPT_TEXT, "prompt slot");
  return plan;
}

Plan conditions_plan() {
  Plan plan;
  // Stricter than the form's background: the attribute must be exactly 0x07, not just any
  // foreground on black. The cells stay unplaced, so the parts below may cover them.
  for (auto& e : plan.cells) e = Expect{Expect::Exact, BLANK, 0x07, nullptr, "background"};
  // The logo fits in two rectangles, columns 8..56 for the upper eight rows and 22..69 for the
  // next five. Blanks in 0x07 are accepted inside them, so the drawing need not fill them.
  for (int row = 1; row <= 8; ++row) plan.art(8, 56, row, LOGO_ATTRIBUTES, "logo");
  for (int row = 9; row <= 13; ++row) plan.art(22, 69, row, LOGO_ATTRIBUTES, "logo");

  const std::string_view heading = "-  C O N D I T I O N S  -";
  for (std::size_t i = 0; i < heading.size(); ++i) {
    // The heading has 25 characters and covers columns 34..58. Column 41 is index 7 and column 49
    // is index 15; those two letters get their own attribute in place of the grey chosen first.
    const int column = 34 + static_cast<int>(i);
    const char c = heading[i];
    std::uint8_t attribute = c == '-' || c == ' ' ? 0x07 : 0x08;
    if (column == 41 || column == 49) attribute = 0x57;  // the first N, the second I
    plan.exact(column, 15, static_cast<std::uint8_t>(c), attribute, "heading");
  }
  const std::string rule(80, static_cast<char>(LINE));
  // The rule is exactly as wide as the screen and so has to start in column 1.
  plan.text(1, 17, rule, 0x08, "upper rule");
  plan.text(17, 18, "Min. Hardware: 486SX, 28K8, 1 GigaByte Hard-Disk", 0x0F, "hardware text");
  // This text is 80 characters long and fills its row; one more would spill into row 21.
  plan.text(1, 20,
            "Other Demands: You Have To Be 24H On-Line & Should Contact ZARVO HQ Once A Month",
            0x07, "demands text");
  plan.text(10, 22, "If You Don't (Want To) Meet These Requirements... Don't Apply!", 0x0F,
            "closing text");
  plan.text(1, 23, rule, 0x08, "lower rule");
  slot(plan, QUIT_PROMPT_COLUMN - 1, QUIT_PROMPT_ROW, QUIT_PROMPT_TEXT, "prompt slot");
  return plan;
}

// Compares an image with its plan. A cell yields at most one break for its content, and a control
// code can add a second.
std::vector<RuleBreak> check(const char* name, const Plan& plan, const ScreenImage& image,
                             std::uint8_t last_character, std::uint8_t last_attribute) {
  std::vector<RuleBreak> breaks = plan.breaks;
  const std::string prefix = std::string(name) + ": ";
  for (int k = 0; k < CELLS; ++k) {
    // Turns the cell number back into screen coordinates: cell 82 is column 3, row 2.
    const int column = k % COLUMNS + 1;
    const int row = k / COLUMNS + 1;
    const std::uint8_t c = image.bytes[2 * k];
    const std::uint8_t a = image.bytes[2 * k + 1];
    const Expect& e = plan.cells[k];
    std::string fault;
    switch (e.kind) {
      case Expect::Exact:
        if (c != e.character || a != e.attribute)
          fault = e.what + " needs " + show_cell(e.character, e.attribute);
        break;
      case Expect::BlankOnBlack:
        // Masking with 0xF0 keeps the background bits, so a blank may have any foreground colour,
        // which would not show.
        if (c != BLANK || (a & 0xF0) != 0) fault = e.what + " needs a blank on black";
        break;
      case Expect::BlankOn:
        if (c != BLANK || (a & 0xF0) != (e.attribute & 0xF0))
          fault = e.what + " needs a plain blank in its colour";
        break;
      case Expect::Art: {
        const auto& list = *e.art_attributes;
        // A blank in 0x07 passes in art even where the region's list lacks 0x07, as the border
        // list does. It is what read_image puts into cells that the art files leave out.
        const bool background = c == BLANK && a == 0x07;
        if (c != BLANK && !is_block(c))
          fault = e.what + " takes only blanks and the eight block characters";
        else if (!background && std::find(list.begin(), list.end(), a) == list.end())
          fault = e.what + " does not take this attribute";
        break;
      }
    }
    if (!fault.empty()) breaks.push_back({column, row, prefix + fault + ", has " + show_cell(c, a)});
    // put_char would act on these instead of showing them.
    if (k < CELLS - 1 && (c == 7 || c == 8 || c == 10 || c == 13))
      breaks.push_back({column, row, prefix + "control code " + std::to_string(c)});
  }
  if (image.last_character != last_character || image.last_attribute != last_attribute)
    breaks.push_back({80, 25, prefix + "last-cell pair must be " +
                                  show_cell(last_character, last_attribute)});
  return breaks;
}

}  // namespace

std::vector<RuleBreak> check_form_screen(const ScreenImage& image) {
  std::vector<RuleBreak> breaks =
      check("FORM_SCREEN", form_plan(), image, FORM_LAST_CHARACTER, FORM_LAST_ATTRIBUTE);
  // The field areas are exactly the dotted cells: say so on its own, as the
  // editor and the conditions screen both rely on it.
  int dots = 0;
  for (int k = 0; k < CELLS; ++k)
    if (image.bytes[2 * k] == FILL_CHAR) ++dots;
  // Dots are counted over the whole image, so a stray one outside the fields changes the total as
  // well. Fields that shared a cell would also make the two numbers differ.
  if (dots != field_table_checks::total_cells())
    breaks.push_back({0, 0, "FORM_SCREEN: " + std::to_string(dots) + " dotted cells, the fields have " +
                                std::to_string(field_table_checks::total_cells())});
  return breaks;
}

std::vector<RuleBreak> check_conditions_screen(const ScreenImage& image) {
  return check("CONDITIONS_SCREEN", conditions_plan(), image, CONDITIONS_LAST_CHARACTER,
               CONDITIONS_LAST_ATTRIBUTE);
}

// Checks the colours and characters frame by frame. A cell that breaks several rules gives one
// entry for each, and the place is written into the text because a prompt has no screen position
// here.
std::vector<RuleBreak> check_prompt(const char* name, const ShinePrompt& prompt, const char* text,
                                    const ShinePrompt* same_as) {
  std::vector<RuleBreak> breaks;
  const std::string prefix = std::string(name) + ": ";
  const std::string_view chars(text);
  // Returns at once, since the loop below indexes the text by cell and would run past the end of a
  // shorter one.
  if (chars.size() != PROMPT_CELLS) {
    breaks.push_back({0, 0, prefix + "text must be 17 characters"});
    return breaks;
  }
  for (int frame = 1; frame <= FRAME_COUNT; ++frame) {
    const std::string where = prefix + "frame " + std::to_string(frame) + " cell ";
    for (int cell = 0; cell < PROMPT_CELLS; ++cell) {
      // Frames are numbered from 1 in messages but stored from 0: the fourth cell of frame 2
      // starts at PROMPT_FRAME_BYTES + 6, with its attribute one byte later.
      const int at = (frame - 1) * PROMPT_FRAME_BYTES + 2 * cell;
      const std::uint8_t c = prompt.bytes[at];
      const std::uint8_t a = prompt.bytes[at + 1];
      const std::string here = where + std::to_string(cell + 1);
      if (c != static_cast<std::uint8_t>(chars[cell]))
        breaks.push_back({0, 0, here + ": character is not the prompt's text"});
      if (a != 0x07 && a != 0x08 && a != 0x0F)
        breaks.push_back({0, 0, here + ": attribute must be 0x07, 0x08 or 0x0F"});
      // A visible letter may therefore be only dark grey or white.
      if (a == 0x07 && c != BLANK)
        breaks.push_back({0, 0, here + ": light grey only on a blank"});
      if (frame == 1 && a != PROMPT_DARK_ATTR)
        breaks.push_back({0, 0, here + ": the first frame is all dark grey"});
      // Only attributes are compared, because the two prompts have different texts. A null same_as
      // means that there is no partner to match.
      if (same_as && a != same_as->bytes[at + 1])
        breaks.push_back({0, 0, here + ": attribute differs from SAVE_PROMPT"});
    }
  }
  return breaks;
}

std::vector<RuleBreak> check_header_art(const std::array<std::string_view, HEADER_ART_LINES>& lines) {
  constexpr std::array<std::size_t, HEADER_ART_LINES> LENGTHS{68, 72, 71, 71, 72, 72, 72, 72};
  constexpr std::string_view BLOCK_ART = " \xB0\xB1\xB2\xDB\xDC";  // blank ░ ▒ ▓ █ ▄
  constexpr std::string_view UNDERLINE_DOTS = ".\xF9\xFA";          // . ∙ ·
  std::vector<RuleBreak> breaks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    // The row is repeated inside the length and margin messages because describe leaves out the
    // place when the column is 0.
    const int row = static_cast<int>(i) + 1;
    if (line.size() != LENGTHS[i])
      breaks.push_back({0, row, "header line " + std::to_string(row) + " must be " + std::to_string(LENGTHS[i]) +
                                    " characters, blanks included, not " + std::to_string(line.size())});
    const std::size_t lead = line.find_first_not_of(' ');
    // A line that is empty or all blanks has no first mark and is refused here too. With a lead of
    // 6 the first mark stands in column 7.
    if (lead == std::string_view::npos || lead < 6 || lead > 14)
      breaks.push_back({0, row, "header line " + std::to_string(row) + " must start with 6 to 14 blanks"});
    // Dots are accepted in the bottom line alone; higher up they are reported like any other
    // foreign character.
    const bool last = i + 1 == lines.size();
    for (std::size_t k = 0; k < line.size(); ++k)
      if (BLOCK_ART.find(line[k]) == std::string_view::npos &&
          !(last && UNDERLINE_DOTS.find(line[k]) != std::string_view::npos))
        breaks.push_back({static_cast<int>(k) + 1, row, "header art may hold only blanks and block characters" +
                                                            std::string(last ? " and the underline's dots" : "")});
  }
  return breaks;
}

std::string describe(const RuleBreak& rule_break) {
  // Column 0 marks a break that belongs to no single cell, so the text stands alone.
  if (rule_break.column == 0) return rule_break.what;
  return "column " + std::to_string(rule_break.column) + ", row " + std::to_string(rule_break.row) +
         ": " + rule_break.what;
}
