// The conditions screen: its own loop until Esc, then the form with every
// answer back.
#include <gtest/gtest.h>

#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "form/form_state.h"
#include "prompt_tables.h"
#include "support/recording_sim.h"
#include "screen_test_util.h"
#include "screens/screens.h"

namespace {

constexpr std::uint64_t START_MS = 1000;

// Runs show_conditions from START_MS with `bytes` typed `lead_ms` before
// (a lone Esc counts 100 ms after it arrives).
void run_conditions(SimConsole& sim, std::string_view bytes, std::uint64_t lead_ms = 110) {
  sim.type_at(START_MS - lead_ms, bytes);
  delay_ms(START_MS);
  show_conditions();
}

bool shows_image_outside(const ScreenModel& screen, const ScreenImage& image, int slot_column,
                         int slot_row) {
  for (int k = 0; k < 1999; ++k) {
    const int column = k % 80 + 1;
    const int row = k / 80 + 1;
    if (row == slot_row && column >= slot_column && column < slot_column + 17) continue;
    if (screen.cells[k] != Cell{image.bytes[2 * k], image.bytes[2 * k + 1]}) return false;
  }
  return true;
}

TEST(ShowConditions, ShowsTheScreenWithHiddenCursorAndTheQuitPromptSweeping) {
  RecordingSim sim;
  // Esc counts 100 ms after it arrives: read in pass 20.
  sim.type_at(START_MS + 19 * 60 - 110, "\x1b");
  delay_ms(START_MS);
  sim.shots.clear();
  show_conditions();
  // The first poll shows the screen before any frame; then one frame a pass.
  ASSERT_EQ(sim.shots.size(), 21u);
  EXPECT_TRUE(shows_image_outside(sim.shots[0], CONDITIONS_SCREEN, 1, 26));
  for (int pass = 1; pass <= 20; ++pass) {
    const ScreenModel& shot = sim.shots[pass];
    EXPECT_TRUE(shows_image_outside(shot, CONDITIONS_SCREEN, 32, 25)) << "pass " << pass;
    EXPECT_EQ(shot.at(80, 25), (Cell{0, 0x00}));
    EXPECT_EQ(screen_text(shot, 32, 25, 17), "PRESS ESC TO QUIT");
    EXPECT_EQ(screen_letters(shot, 32, 25), ESC_SWEEP[(pass - 1) % 18]) << "pass " << pass;
    EXPECT_FALSE(shot.cursor_visible()) << "pass " << pass;
  }
}

// A screen left after n passes hands the form prompt_frame (n mod 18) + 1.
// Keys other than Esc are read, one a pass, and dropped; an extended key's
// two codes take two passes and a scan code of 27 ends the screen.
TEST(ShowConditions, ReadsOneKeyAPassUntilEscAndHandsOnTheFrameReached) {
  struct Case {
    std::string typed;
    int passes;
  };
  const Case cases[] = {
      {"\x1b", 1},
      {"ab\x1b", 3},
      {"abc\x1bOP", 6},                 // F1 again: codes 0 and 59, then the Esc below
      {"\x1b]", 2},                     // Alt+]: codes 0 then 27
      {std::string(16, 'x') + "\x1b", 17},
      {std::string(17, 'x') + "\x1b", 18},
      {std::string(18, 'x') + "\x1b", 19},
      {std::string(36, 'x') + "\x1b", 37},
  };
  for (const Case& c : cases) {
    SimConsole sim;
    g_state.prompt_alt = true;
    g_state.current_field = 5;
    g_state.edit_buffer.assign("Par");
    field_value(5).assign("Par");
    if (c.typed.ends_with("OP")) sim.type_at(START_MS + 5 * 60 - 110, "\x1b");
    run_conditions(sim, c.typed);
    const std::string what = "after " + std::to_string(c.passes) + " passes";
    EXPECT_EQ(sim.now_ms() - START_MS, 60u * c.passes) << what;
    EXPECT_EQ(g_state.prompt_frame, c.passes % 18 + 1) << what;
    EXPECT_EQ(g_state.key, 0) << what;
    EXPECT_TRUE(g_state.prompt_alt) << what;
    EXPECT_EQ(g_state.current_field, 5) << what;
    EXPECT_EQ(g_state.edit_buffer, "Par") << what;
    for (int f = 1; f <= 12; ++f) EXPECT_EQ(field_value(f), f == 5 ? "Par" : "") << what;
  }
}

TEST(ShowConditions, BringsTheFormBackWithEveryAnswerInWhite) {
  SimConsole sim;
  const char* values[12] = {"Zed",  "12",    "03", "7",      "Paris",   "France",
                            "",     "+1-55", "V34", "ten",   "none yet", "tail"};
  for (int f = 1; f <= 12; ++f) field_value(f).assign(values[f - 1]);
  run_conditions(sim, "\x1b");
  const ScreenModel& screen = sim.screen();
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_start, 6);
  EXPECT_EQ(screen.cursor_end, 7);
  for (const FieldSpec& f : FIELD_TABLE) {
    const std::string value = values[f.number - 1];
    for (int i = 0; i < f.max_length; ++i) {
      const Cell cell = screen.at(f.column + i, f.row);
      const Cell expected = i < static_cast<int>(value.size())
                                ? Cell{static_cast<std::uint8_t>(value[i]), 0x0F}
                                : Cell{250, 0x08};
      EXPECT_EQ(cell, expected) << "field " << int(f.number) << " cell " << i + 1;
    }
  }
  // Everything else is the form as drawn; the prompt slot too, until the
  // form loop's prompt step of this pass.
  ScreenImage with_values = FORM_SCREEN;
  for (const FieldSpec& f : FIELD_TABLE)
    for (std::size_t i = 0; i < std::string(values[f.number - 1]).size(); ++i) {
      with_values.bytes[2 * ((f.row - 1) * 80 + f.column - 1 + i)] = values[f.number - 1][i];
      with_values.bytes[2 * ((f.row - 1) * 80 + f.column - 1 + i) + 1] = 0x0F;
    }
  EXPECT_TRUE(shows_image_outside(screen, with_values, 1, 26));
  EXPECT_EQ(screen.at(80, 25), (Cell{219, 0x01}));
}

// Through the form loop: typing, F1 and Esc at once, then typing on.
TEST(ShowConditions, FromTheFormLoopTheEscStaysThereAndEditingGoesOnInTheSameField) {
  RecordingSim sim;
  start_form();
  sim.type("Ann\r1203");                 // passes 1-8; field 4 is current after them
  // Queued behind the typing: F1 read in pass 9, the Esc (settled 100 ms
  // after it came) by the screen's first pass.
  sim.type_at(7 * 60, "\x1bOP\x1b");
  sim.type_at(15 * 60, "7");
  sim.type_at(20 * 60, "\x1b");
  run_form_loop();

  EXPECT_EQ(field_value(1), "Ann");
  EXPECT_EQ(field_value(2), "12");
  EXPECT_EQ(field_value(3), "03");
  EXPECT_EQ(field_value(4), "7");
  EXPECT_EQ(g_state.current_field, 4);

  // The first look of the form after the conditions screen is pass 10's:
  // the answers, and frame 2 of SAVE_PROMPT, as the screen's one pass moved
  // the counter on.
  std::size_t back = 0;
  for (std::size_t i = 1; i < sim.shots.size() && back == 0; ++i)
    if (sim.shots[i - 1].at(1, 17).character == 196 && sim.shots[i].at(1, 17).character != 196)
      back = i;
  ASSERT_NE(back, 0u) << "the conditions screen was never shown";
  const ScreenModel& shot = sim.shots[back];
  EXPECT_EQ(screen_text(shot, 13, 9, 4), "Ann\xFA");
  EXPECT_EQ(screen_text(shot, 14, 11, 8), "12/03/\xFA\xFA");
  EXPECT_EQ(shot.at(13, 9).attribute, 0x0F);
  EXPECT_EQ(shot.at(17, 11).attribute, 0x0F);
  EXPECT_EQ(screen_text(shot, 33, 23, 17), "PRESS ESC TO SAVE");
  EXPECT_EQ(screen_letters(shot, 33, 23), ESC_SWEEP[1]);
  EXPECT_TRUE(shot.cursor_visible());
}

}  // namespace
