// Whole form-loop runs on the simulated clock: scripted keys, no real time.
#include <gtest/gtest.h>

#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "form/form_state.h"
#include "screens/screens.h"
#include "support/recording_sim.h"

namespace {

std::string value(int field) { return std::string(field_value(field).view()); }

TEST(ProgramFlow, EscAsTheFirstKeyEndsTheLoopAfterThatPass) {
  SimConsole sim;
  start_form();
  sim.type_at(40, "\x1b");
  run_form_loop();
  EXPECT_EQ(g_state.key, KEY_ESC);
  // The Esc settles 100 ms after it came; it is taken by the first poll after that.
  EXPECT_EQ(sim.now_ms(), 180u) << "three passes of 60 ms";
  for (int f = 1; f <= 12; ++f) EXPECT_TRUE(field_value(f).empty()) << f;
}

TEST(ProgramFlow, KeysTypedAheadAreTakenOnePerPassInOrder) {
  SimConsole sim;
  start_form();
  sim.type("Ann\r120370\rParis\x1b");
  run_form_loop();
  EXPECT_EQ(value(1), "Ann");
  EXPECT_EQ(value(2), "12");
  EXPECT_EQ(value(3), "03");
  EXPECT_EQ(value(4), "70");
  EXPECT_EQ(value(5), "Paris");
  EXPECT_EQ(g_state.current_field, 5);
  // 17 keys, the Esc last, one a pass.
  EXPECT_EQ(sim.now_ms(), 17u * PASS_DELAY_MS);
}

TEST(ProgramFlow, ExtendedKeysDoNothingUnlessTheirCodeIsEscBackspaceOrEnter) {
  SimConsole sim;
  start_form();
  // Del, F2, Up, PgDn: no effect. Alt+] arrives as 0 then 27 and ends it as Esc.
  sim.type("ab\x1b[3~\x1bOQ\x1b[A\x1b[6~");
  sim.type_at(1000, "\x1b]");
  run_form_loop();
  EXPECT_EQ(value(1), "ab");
  EXPECT_EQ(g_state.current_field, 1);
  EXPECT_EQ(g_state.key, KEY_ESC);
}

TEST(ProgramFlow, CtrlRCannotBeToldFromNoKeyAndCtrlCIsACharacter) {
  SimConsole sim;
  start_form();
  sim.type("\x12\x03\x1b");
  run_form_loop();
  EXPECT_EQ(value(1), "\x03");
}

TEST(ProgramFlow, WithoutKeysTheLoopKeepsRunning) {
  SimConsole sim;
  start_form();
  sim.type_at(6000, "\x1b");
  run_form_loop();
  EXPECT_GE(sim.presents, 100u) << "about 100 passes flushed the screen";
}

TEST(ProgramFlow, ShutdownFreezesTheSlotWaitsAndEnds) {
  RecordingSim sim;
  start_form();
  // Saving while the other prompt shows still leaves the save prompt.
  for (int step = 0; step < 40 && sim.row_text(23, 33, 49) != "PRESS F1 FOR INFO"; ++step) form_prompt_step();
  ASSERT_EQ(sim.row_text(23, 33, 49), "PRESS F1 FOR INFO");
  const std::uint64_t start = sim.now_ms();
  try {
    shut_down(RunRules::terminal());
    FAIL() << "shut_down returned";
  } catch (const ProcessEnded& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_GE(sim.now_ms() - start, FADE_WAIT_MS);
  // What stood through the wait: the slot frozen in dark grey, no cursor.
  // The last look is the ending's own screen.
  ASSERT_GE(sim.shots.size(), 2u);
  const ScreenModel& frozen = sim.shots[sim.shots.size() - 2];
  std::string slot;
  for (int column = 33; column <= 49; ++column) {
    slot += static_cast<char>(frozen.at(column, 23).character);
    EXPECT_EQ(frozen.at(column, 23).attribute, 8) << column;
  }
  EXPECT_EQ(slot, "PRESS ESC TO SAVE");
  EXPECT_FALSE(frozen.cursor_visible());
}

}  // namespace
