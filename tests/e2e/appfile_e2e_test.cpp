// Esc on the real program in a pseudo-terminal: the .DIS file it writes and
// the closing screen it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "appfile/hq_dial_in.h"
#include "appfile/application_file.h"
#include "support/door_caller.h"
#include "support/pty_terminal.h"
#include "support/scratch_dir.h"
#include "support/screen_expectations.h"

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;

TEST(SaveEndToEnd, FilledFormAndEscWriteTheFileAndLeaveTheClosingScreen) {
  PtyTerminal t;
  PtyOptions options;
  options.cwd = make_run_directory();
  ASSERT_TRUE(start_form(t, options)) << t.row_text(9);

  // Enter moves on from a field that holds text; the first two date parts
  // move on by themselves when full. The é arrives as UTF-8 and is kept as
  // CP437 0x82.
  t.send("Embers\r" "12" "05" "70\r" "Rotterdam\r" "Netherlands\r" "Caf\xC3\xA9 Bar BBS\r"
         "+31-20-555-0199\r" "28800 bps\r" "About 40\r" "Zarvo\r" "None");
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(35, 21, 4) == "None"; }, 15000))
      << t.row_text(21);
  t.send("\x1b");
  ASSERT_EQ(t.wait_exit(15000), 0);

  const std::string blank_row(80, ' ');
  EXPECT_EQ(t.text_at(1, 1, 80), "Coded By Embers QuIlLoNe ........" + blank_row.substr(33));
  EXPECT_EQ(t.text_at(1, 2, 80), blank_row);
  EXPECT_EQ(t.text_at(1, 3, 80), "Thanks For Applying As Z<┤RVO Distro!" + blank_row.substr(37));
  const std::string upload =
      "Now Please Upload \"Café_Bar.DIS\" At Z<┤RVO HQ #1 : " HQ_DIAL_IN_TEXT " [24H]";
  const int upload_cells = 19 + 12 + 20 + static_cast<int>(sizeof HQ_DIAL_IN_TEXT) - 1 + 6;
  EXPECT_EQ(t.text_at(1, 4, upload_cells), upload);
  EXPECT_EQ(t.text_at(upload_cells + 1, 4, 80 - upload_cells), blank_row.substr(upload_cells));
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(t.text_at(1, row, 80), blank_row) << row;
  EXPECT_EQ(t.cell(1, 1).fg, WHITE);
  EXPECT_EQ(t.cell(1, 4).fg, WHITE);
  EXPECT_EQ(t.cursor_column(), 1);
  EXPECT_EQ(t.cursor_row(), 5);
  EXPECT_TRUE(t.cursor_visible());

  EXPECT_EQ(read_bytes(options.cwd + "/Café_Bar.DIS"), sample_application_file());

  // Nothing else was left in the directory: the program's link and the file.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(options.cwd)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

// Once Esc is read the user has asked to save: a hang-up during the fade
// that follows still writes the file (the closing screen reaches nobody) and
// the status is the save's. Before Esc a hang-up saves nothing.
struct HangUpCase {
  const char* name;
  bool door;
  bool after_esc;
  int status;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

class HangUp : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, AfterEscStillSavesAndBeforeItSavesNothing) {
  const HangUpCase& c = GetParam();
  const std::string answers = "Ann\r010170\rParis\rDE\rDark Star BBS";
  const auto boardname_shown = [](auto& t) { return t.text_at(44, 11, 13) == "Dark Star BBS"; };
  std::string dir;
  int status = -1;
  if (c.door) {
    DoorCaller t;
    ASSERT_TRUE(start_door_form(t)) << t.error_output();
    ASSERT_TRUE(t.type_each(answers)) << t.error_output();
    ASSERT_TRUE(t.wait_for([&] { return boardname_shown(t); })) << t.row_text(11);
    if (c.after_esc) {
      t.type("\x1b");
      t.pump(500);  // the Esc settled; the fade takes 2 s
      ASSERT_EQ(t.wait_exit(0), -1) << "still fading";
    }
    t.hang_up();
    status = t.wait_exit();
    dir = t.directory();
  } else {
    PtyTerminal t;
    PtyOptions options;
    options.cwd = make_run_directory();
    ASSERT_TRUE(start_form(t, options)) << t.row_text(9);
    t.send(answers);
    ASSERT_TRUE(t.wait_for([&] { return boardname_shown(t); })) << t.row_text(11);
    if (c.after_esc) {
      t.send("\x1b");
      ASSERT_TRUE(t.wait_for([&] { return !t.cursor_visible(); }));
      t.pump(300);
    }
    t.hang_up();
    status = t.wait_exit();
    dir = options.cwd;
  }
  EXPECT_EQ(status, c.status);
  const bool saved = std::filesystem::exists(dir + "/Dark_Sta.DIS");
  EXPECT_EQ(saved, c.after_esc);
  if (saved) {
    EXPECT_NE(read_bytes(dir + "/Dark_Sta.DIS").find("Boardname           : Dark Star BBS\r\n"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(InTheTerminalAndTheDoor, HangUp,
                         testing::Values(HangUpCase{"TerminalAfterEsc", false, true, 0},
                                         HangUpCase{"TerminalBeforeEsc", false, false, 129},
                                         HangUpCase{"DoorAfterEsc", true, true, 0},
                                         HangUpCase{"DoorBeforeEsc", true, false, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
