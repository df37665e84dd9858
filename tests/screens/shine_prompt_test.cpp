// The shine prompts: one frame a pass, SAVE and INFO taking turns.
#include <gtest/gtest.h>

#include "app/program_flow.h"
#include "console/console.h"
#include "console/console_backend.h"
#include "form/form_state.h"
#include "prompt_tables.h"
#include "screen_test_util.h"
#include "screens/screens.h"
#include "support/recording_sim.h"

namespace {

TEST(DrawPromptFrame, DrawsTheFrameAndLeavesCursorAndAttributeBehindIt) {
  struct Case {
    const ShinePrompt* prompt;
    int frame, column, row;
    std::string text;
  };
  for (const Case& c : {Case{&SAVE_PROMPT, 1, 33, 23, "PRESS ESC TO SAVE"},
                        Case{&INFO_PROMPT, 9, 33, 23, "PRESS F1 FOR INFO"},
                        Case{&QUIT_PROMPT, 18, 32, 25, "PRESS ESC TO QUIT"},
                        Case{&INFO_PROMPT, 11, 1, 1, "PRESS F1 FOR INFO"}}) {
    SimConsole sim;
    draw_prompt_frame(*c.prompt, c.frame, c.column, c.row);
    EXPECT_EQ(screen_text(sim.screen(), c.column, c.row, 17), c.text);
    EXPECT_EQ(screen_letters(sim.screen(), c.column, c.row), frame_letters(*c.prompt, c.frame));
    EXPECT_EQ(where_x(), c.column + 17);
    EXPECT_EQ(where_y(), c.row);
    EXPECT_EQ(current_attr(), c.prompt->bytes[c.frame * PROMPT_FRAME_BYTES - 1]);
    // Nothing beside the 17 cells is touched.
    if (c.column > 1) {
      EXPECT_EQ(sim.screen().at(c.column - 1, c.row), Cell{});
    }
    EXPECT_EQ(sim.screen().at(c.column + 17, c.row), Cell{});
  }
}

// Pass n of the form, with no F1 in between, shows frame (n-1) mod 18 + 1 of
// SAVE_PROMPT in odd sweeps and of INFO_PROMPT in even ones; the counter
// never reaches 19.
TEST(FormPromptStep, SweepsEighteenFramesThenTheOtherPromptTakesOver) {
  SimConsole sim;
  start_form();
  for (int pass = 1; pass <= 4 * 18; ++pass) {
    form_prompt_step();
    const bool info = ((pass - 1) / 18) % 2 == 1;
    const int frame = (pass - 1) % 18 + 1;
    ASSERT_EQ(screen_text(sim.screen(), 33, 23, 17), info ? "PRESS F1 FOR INFO" : "PRESS ESC TO SAVE")
        << "pass " << pass;
    ASSERT_EQ(screen_letters(sim.screen(), 33, 23), (info ? INFO_SWEEP : ESC_SWEEP)[frame - 1])
        << "pass " << pass;
    ASSERT_GE(g_state.prompt_frame, 1) << "pass " << pass;
    ASSERT_LE(g_state.prompt_frame, 18) << "pass " << pass;
    ASSERT_EQ(where_x(), 50);
  }
  EXPECT_EQ(g_state.prompt_frame, 1);
  EXPECT_FALSE(g_state.prompt_alt);
}

// The slot shows the image's own text, in light grey, until the first pass
// draws the first frame over it.
TEST(FormPromptStep, UntilTheFirstPassEndsTheSlotShowsTheImagesText) {
  RecordingSim sim;
  start_form();
  form_pass(PASS_DELAY_MS);
  ASSERT_GE(sim.shots.size(), 1u);
  const ScreenModel& waiting = sim.shots.front();
  for (int column = 33; column < 50; ++column) {
    const int k = 22 * 80 + column - 1;
    EXPECT_EQ(waiting.at(column, 23), (Cell{FORM_SCREEN.bytes[2 * k], 0x07})) << column;
    EXPECT_EQ(FORM_SCREEN.bytes[2 * k + 1], 0x07) << column;
  }
  EXPECT_EQ(screen_text(waiting, 33, 23, 17), "PRESS ESC TO SAVE");
  EXPECT_EQ(screen_letters(sim.screen(), 33, 23), std::string(17, 'g')) << "the first frame, after";
}

// The same through the form loop: an Esc read in pass 19 shows that pass's
// frame, the first of INFO_PROMPT.
TEST(FormPromptStep, TheFormLoopDrawsOneFrameAPass) {
  for (int last_pass : {1, 19, 37}) {
    SimConsole sim;
    start_form();
    // A lone Esc counts 40 ms after it arrives here (so one can be read in
    // pass 1); pass n polls at 60 n ms.
    sim.decoder().set_esc_wait_ms(40);
    sim.type_at(60 * last_pass - 50, "\x1b");
    run_form_loop();
    EXPECT_EQ(sim.now_ms(), 60u * last_pass);
    const bool info = last_pass == 19;
    EXPECT_EQ(screen_text(sim.screen(), 33, 23, 17), info ? "PRESS F1 FOR INFO" : "PRESS ESC TO SAVE")
        << last_pass;
    EXPECT_EQ(screen_letters(sim.screen(), 33, 23), std::string(17, 'g')) << last_pass;
    EXPECT_EQ(g_state.prompt_frame, 2) << last_pass;
  }
}

}  // namespace
