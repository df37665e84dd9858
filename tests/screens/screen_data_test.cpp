// The linked screen images and prompts: the rules the program relies on, the
// texts the user reads, and the checks that make the build refuse bad art.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/header_art.h"
#include "data/screen_image.h"
#include "form/form_state.h"
#include "prompt_tables.h"
#include "screen_rules.h"
#include "screen_test_util.h"

namespace {

// Adds a non-fatal failure for each break, so one run lists them all and the checks after it still
// run; an empty list passes.
void expect_no_breaks(const std::vector<RuleBreak>& breaks) {
  for (const auto& b : breaks) ADD_FAILURE() << describe(b);
}

TEST(ScreenData, LinkedImagesAndPromptsKeepEveryRule) {
  expect_no_breaks(check_form_screen(FORM_SCREEN));
  expect_no_breaks(check_conditions_screen(CONDITIONS_SCREEN));
  expect_no_breaks(check_prompt("INFO_PROMPT", INFO_PROMPT, "PRESS F1 FOR INFO"));
  expect_no_breaks(check_prompt("SAVE_PROMPT", SAVE_PROMPT, "PRESS ESC TO SAVE"));
  expect_no_breaks(check_prompt("QUIT_PROMPT", QUIT_PROMPT, "PRESS ESC TO QUIT", &SAVE_PROMPT));
  expect_no_breaks(check_header_art(HEADER_ART));
}

struct TextCase {
  const ScreenImage* image;
  int column, row;
  std::string text;
  std::string attributes;  // two hex digits a cell; empty: not checked
};

TEST(ScreenData, TextsStandWhereTheUserReadsThem) {
  // A hex escape takes in all the hex digits that follow it. R is not one, so \xB4 ends there; a
  // letter from A to F in its place would have to go into a separate literal.
  const std::string banner = "Z<\xB4RVO DISTRO APPLY FORM";
  const std::string rule(80, '\xC4');
  const TextCase cases[] = {
      {&FORM_SCREEN, 3, 1, banner, "2A28282A2A2A--2A2A2A2A2A2A--2A2A2A2A2A--2A2A2A2A"},
      {&FORM_SCREEN, 55, 1, banner, "2A28282A2A2A--2A2A2A2A2A2A--2A2A2A2A2A--2A2A2A2A"},
      {&FORM_SCREEN, 29, 25, banner, "191818191919--191919191919--1919191919--19191919"},
      {&FORM_SCREEN, 5, 9, "Handle:", "0A02070707070F"},
      {&FORM_SCREEN, 5, 11, "Age/DOB:", "0A02070F0707070F"},
      {&FORM_SCREEN, 14, 11, "\xFA\xFA/\xFA\xFA/\xFA\xFA", "08080F08080F0808"},
      {&FORM_SCREEN, 22, 16, "Modem Speed:", "0A02070707--0A020707070F"},
      {&FORM_SCREEN, 14, 20, "Groups/Affiliations:", "0A02070707070F0A02070707070707070707070F"},
      {&FORM_SCREEN, 32, 23, "[PRESS ESC TO SAVE]", "08070707070707070707070707070707070708"},
      {&CONDITIONS_SCREEN, 34, 15, "-  C O N D I T I O N S  -",
       "07070708070807570708070807080757070807080708070707"},
      {&CONDITIONS_SCREEN, 1, 17, rule, ""},
      {&CONDITIONS_SCREEN, 17, 18, "Min. Hardware: 486SX, 28K8, 1 GigaByte Hard-Disk", ""},
      {&CONDITIONS_SCREEN, 1, 20,
       "Other Demands: You Have To Be 24H On-Line & Should Contact ZARVO HQ Once A Month", ""},
      {&CONDITIONS_SCREEN, 10, 22,
       "If You Don't (Want To) Meet These Requirements... Don't Apply!", ""},
      {&CONDITIONS_SCREEN, 1, 23, rule, ""},
      {&CONDITIONS_SCREEN, 31, 25, "[PRESS ESC TO QUIT]", "08070707070707070707070707070707070708"},
  };
  for (const auto& c : cases) {
    // The last column is inclusive, as image_text expects: the banner's 24 characters from column
    // 55 end at 78.
    const int last = c.column + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(image_text(*c.image, c.row, c.column, last), c.text) << "row " << c.row;
    if (c.attributes.empty()) continue;
    // "--" leaves a cell unchecked: the blanks need only their background.
    std::string seen;
    // Room for two hex digits and the terminating zero.
    char hex[3];
    for (int col = c.column; col <= last; ++col) {
      // Two digits a cell: for "Handle:" at column 5, column 7 gives i = 4, the third pair.
      const std::size_t i = 2 * static_cast<std::size_t>(col - c.column);
      std::snprintf(hex, sizeof hex, "%02X", image_attr(*c.image, col, c.row));
      // An unchecked cell puts the same "--" into seen, so the two strings can still be compared
      // whole, and a failure prints the full row of attributes.
      seen += c.attributes.compare(i, 2, "--") == 0 ? "--" : hex;
    }
    EXPECT_EQ(seen, c.attributes) << "row " << c.row << " from column " << c.column;
  }
}

TEST(ScreenData, DottedCellsAreExactlyTheFieldAreas) {
  int dots = 0;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      // A field covers max_length cells from its first column, so one at column 13 with length 7
      // would end at 19. The test goes both ways: a dot outside the fields fails just as a field
      // cell without its dot does.
      bool in_field = false;
      for (const auto& f : FIELD_TABLE)
        in_field |= f.row == row && column >= f.column && column < f.column + f.max_length;
      // Where char is signed, 0xFA reads as -6 and would never equal 250, hence the cast.
      const bool dot = static_cast<std::uint8_t>(image_text(FORM_SCREEN, row, column, column)[0]) == 250;
      EXPECT_EQ(dot, in_field) << column << "," << row;
      if (dot) {
        EXPECT_EQ(image_attr(FORM_SCREEN, column, row), 0x08) << column << "," << row;
        ++dots;
      }
    }
  // With the cell-by-cell match above, this total is also the number of distinct cells that the
  // fields cover. Changing a field's length in FIELD_TABLE means redrawing its dots and changing
  // this number.
  EXPECT_EQ(dots, 256);
}

TEST(ScreenData, NoDrawnCellHoldsACodeThatPutCharActsOn) {
  for (const ScreenImage* image : {&FORM_SCREEN, &CONDITIONS_SCREEN})
    for (int k = 0; k < 1999; ++k) {
      // Even bytes are characters and odd ones attributes. Only characters matter here: an
      // attribute of 7 or 8 is a plain colour, while as characters 7, 8, 10 and 13 are bell,
      // backspace, line feed and carriage return.
      const std::uint8_t c = image->bytes[2 * k];
      EXPECT_TRUE(c != 7 && c != 8 && c != 10 && c != 13) << "cell " << k + 1;
    }
  EXPECT_EQ(FORM_SCREEN.last_character, 219);
  EXPECT_EQ(FORM_SCREEN.last_attribute, 0x01);
  EXPECT_EQ(CONDITIONS_SCREEN.last_character, 0);
  EXPECT_EQ(CONDITIONS_SCREEN.last_attribute, 0x00);
}

TEST(ScreenData, PromptsHoldTheirTextAndSweepInEveryFrame) {
  struct Case {
    const ShinePrompt* prompt;
    std::string text;
    const std::array<std::string_view, 18>* sweep;
  };
  for (const Case& c : {Case{&INFO_PROMPT, "PRESS F1 FOR INFO", &INFO_SWEEP},
                        Case{&SAVE_PROMPT, "PRESS ESC TO SAVE", &ESC_SWEEP},
                        Case{&QUIT_PROMPT, "PRESS ESC TO QUIT", &ESC_SWEEP}})
    for (int frame = 1; frame <= FRAME_COUNT; ++frame) {
      std::string text;
      // Frames count from 1 but lie from byte 0, each a run of character and attribute pairs, so
      // frame 2 starts at PROMPT_FRAME_BYTES and its second letter is 2 bytes further on.
      for (int cell = 0; cell < PROMPT_CELLS; ++cell)
        text += static_cast<char>(c.prompt->bytes[(frame - 1) * PROMPT_FRAME_BYTES + 2 * cell]);
      EXPECT_EQ(text, c.text) << "frame " << frame;
      // The sweep tables count from 0, so frame 1 is compared with entry 0.
      EXPECT_EQ(frame_letters(*c.prompt, frame), (*c.sweep)[frame - 1])
          << c.text << " frame " << frame;
    }
}

// Each fault the build must refuse, made on a copy of the real data.
struct Fault {
  const char* name;
  bool form;  // which image
  // Edits the image in place; the caller hands it a fresh copy for each fault.
  std::function<void(ScreenImage&)> make;
};

// Takes 1-based positions, as the screen does. Column 31 of row 9 is index 8 * 80 + 30 = 670, so
// the character goes to byte 1340 and the attribute to 1341. Cell (80, 25) is not for this
// function: its pair has its own fields, which the last-cell faults set directly.
void set_cell(ScreenImage& image, int column, int row, std::uint8_t c, std::uint8_t a) {
  image.bytes[2 * ((row - 1) * 80 + column - 1)] = c;
  image.bytes[2 * ((row - 1) * 80 + column - 1) + 1] = a;
}

TEST(ScreenRules, RefuseImagesThatBreakARule) {
  // Each entry breaks the image in one place, so a check that stops noticing that kind of damage
  // fails under the entry's own name. A new rule in the checks needs an entry here, with form
  // telling which image it belongs to.
  const Fault faults[] = {
      {"a field dot missing", true, [](ScreenImage& i) { set_cell(i, 31, 9, ' ', 0x07); }},
      {"a dot outside the fields", true, [](ScreenImage& i) { set_cell(i, 40, 15, 250, 0x08); }},
      {"a dot in the wrong colour", true, [](ScreenImage& i) { set_cell(i, 35, 21, 250, 0x07); }},
      {"a label letter in the wrong colour", true,
       [](ScreenImage& i) { set_cell(i, 6, 9, 'a', 0x07); }},
      {"a date separator missing", true, [](ScreenImage& i) { set_cell(i, 19, 11, ' ', 0x07); }},
      {"the slot's text changed", true, [](ScreenImage& i) { set_cell(i, 40, 23, 'X', 0x07); }},
      {"a banner mark in letter colour", true,
       [](ScreenImage& i) { set_cell(i, 4, 1, '<', 0x2A); }},
      {"the bottom bar off blue", true, [](ScreenImage& i) { set_cell(i, 1, 25, ' ', 0x07); }},
      {"art between the borders", true, [](ScreenImage& i) { set_cell(i, 10, 15, 177, 0x01); }},
      {"art just past the left border", true,
       [](ScreenImage& i) { set_cell(i, 5, 21, 219, 0x01); }},
      {"art in an unlisted colour", true, [](ScreenImage& i) { set_cell(i, 1, 12, 219, 0x0C); }},
      {"a non-block character in the ornament", true,
       [](ScreenImage& i) { set_cell(i, 40, 3, '#', 0x02); }},
      {"a bell in the ornament", true, [](ScreenImage& i) { set_cell(i, 40, 4, 7, 0x02); }},
      {"a text between the rows", true, [](ScreenImage& i) { set_cell(i, 60, 15, 'x', 0x07); }},
      {"the form's last-cell pair", true, [](ScreenImage& i) { i.last_attribute = 0x19; }},
      {"the heading's highlight moved", false,
       [](ScreenImage& i) { set_cell(i, 43, 15, 'D', 0x57); }},
      {"logo art right of its rows", false,
       [](ScreenImage& i) { set_cell(i, 57, 4, 219, 0x05); }},
      {"logo art left of its lower rows", false,
       [](ScreenImage& i) { set_cell(i, 21, 10, 219, 0x05); }},
      {"the demands line short", false, [](ScreenImage& i) { set_cell(i, 80, 20, ' ', 0x07); }},
      {"a rule in white", false, [](ScreenImage& i) { set_cell(i, 40, 17, 196, 0x0F); }},
      {"a line feed in the background", false,
       [](ScreenImage& i) { set_cell(i, 5, 24, 10, 0x07); }},
      {"the conditions' last-cell pair", false, [](ScreenImage& i) { i.last_character = 32; }},
  };
  for (const Fault& f : faults) {
    ScreenImage image = f.form ? FORM_SCREEN : CONDITIONS_SCREEN;
    f.make(image);
    const auto breaks = f.form ? check_form_screen(image) : check_conditions_screen(image);
    // Any break at all counts, whichever rule reported it. The result means something only while
    // the unchanged images give no breaks, which LinkedImagesAndPromptsKeepEveryRule establishes.
    EXPECT_FALSE(breaks.empty()) << f.name;
  }
}

TEST(ScreenRules, RefusePromptsThatBreakARule) {
  struct PromptFault {
    const char* name;
    std::function<void(ShinePrompt&)> make;
    bool alone = false;  // SAVE_PROMPT, checked by its own rules only
  };
  // Offsets are (frame - 1) * 34 plus 2 for each cell before, plus 1 for the attribute. So 5 * 34
  // + 1 is the first letter's colour in frame 6, 9 * 34 + 7 the fourth letter's in frame 10, and
  // 17 * 34 + 32 the last character of frame 18. In the final entry cell index 5 is the blank
  // after PRESS.
  const PromptFault faults[] = {
      {"light grey on a letter", [](ShinePrompt& p) { p.bytes[5 * 34 + 1] = 0x07; }},
      {"a foreign colour", [](ShinePrompt& p) { p.bytes[9 * 34 + 7] = 0x0A; }},
      {"the text changed in one frame", [](ShinePrompt& p) { p.bytes[17 * 34 + 32] = 'X'; }},
      {"a bright first frame", [](ShinePrompt& p) { p.bytes[1] = 0x0F; }},
      {"differs from SAVE_PROMPT", [](ShinePrompt& p) { p.bytes[2 * 34 + 1] = 0x08; }},
      {"a white letter in the first frame", [](ShinePrompt& p) { p.bytes[1] = 0x0F; }, true},
      {"a light-grey blank in the first frame", [](ShinePrompt& p) { p.bytes[2 * 5 + 1] = 0x07; }, true},
  };
  for (const PromptFault& f : faults) {
    ShinePrompt prompt = f.alone ? SAVE_PROMPT : QUIT_PROMPT;
    f.make(prompt);
    // The alone faults leave out the comparison with SAVE_PROMPT. With it, any changed byte could
    // be reported as a difference, and a missing rule about the first frame would go unnoticed.
    const auto breaks = f.alone ? check_prompt("SAVE_PROMPT", prompt, "PRESS ESC TO SAVE")
                                : check_prompt("QUIT_PROMPT", prompt, "PRESS ESC TO QUIT", &SAVE_PROMPT);
    EXPECT_FALSE(breaks.empty()) << f.name;
  }
}

TEST(ScreenRules, RefuseHeaderArtThatBreaksARule) {
  struct HeaderFault {
    const char* name;
    std::function<void(std::array<std::string, HEADER_ART_LINES>&)> make;
  };
  // The last two entries keep the line's length: one drops the first character and adds a blank at
  // the end, the other puts three blanks in front and cuts three characters off the end. A length
  // check alone therefore cannot catch them, and the leading blanks have to be judged.
  const HeaderFault faults[] = {
      {"a trailing blank trimmed", [](auto& l) { l[1].pop_back(); }},
      {"a blank added", [](auto& l) { l[7] += ' '; }},
      {"a letter in the logo", [](auto& l) { l[3][20] = 'X'; }},
      {"a shade outside the set", [](auto& l) { l[2][12] = static_cast<char>(0xDF); }},
      {"a dot above the underline", [](auto& l) { l[6][7] = '.'; }},
      {"a tab for blanks", [](auto& l) { l[0][0] = '\t'; }},
      {"too few leading blanks", [](auto& l) { l[5] = l[5].substr(1) + ' '; }},
      {"too many leading blanks", [](auto& l) { l[2] = "   " + l[2].substr(0, l[2].size() - 3); }},
  };
  for (const HeaderFault& f : faults) {
    // The faults edit text and change lengths, which string views cannot do, so each round works
    // on strings of its own.
    std::array<std::string, HEADER_ART_LINES> lines;
    for (std::size_t i = 0; i < HEADER_ART_LINES; ++i) lines[i] = HEADER_ART[i];
    f.make(lines);
    // The views are taken only after the fault is made, since an edit may move a string's text or
    // change its length and leave an earlier view stale.
    std::array<std::string_view, HEADER_ART_LINES> views;
    for (std::size_t i = 0; i < HEADER_ART_LINES; ++i) views[i] = lines[i];
    EXPECT_FALSE(check_header_art(views).empty()) << f.name;
  }
}

}  // namespace
