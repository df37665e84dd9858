// The caller's time and idleness limits, on the simulated clock: whole
// sessions of minutes in no real time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/program_flow.h"
#include "console/console.h"
#include "door/session_limits.h"
#include "form/form_state.h"
#include "support/run_to_end.h"
#include "support/scratch_dir.h"

namespace {

constexpr std::uint64_t MINUTE = 60 * 1000;

struct Key {
  std::uint64_t at_ms;
  std::string bytes;
};

struct Case {
  const char* what;
  std::optional<std::uint64_t> time_left_ms;
  std::vector<Key> keys;
  std::uint64_t ends_after_ms;  // the loop ends within a second after this
  std::string field_1;
};

TEST(SessionLimits, TheFormEndsAsIfEscWasPressed) {
  const Case cases[] = {
      {"idle five minutes after the last key", std::nullopt, {{1000, "Ann"}}, 1000 + 5 * MINUTE, "Ann"},
      {"idle with no key at all", std::nullopt, {}, 5 * MINUTE, ""},
      {"keys keep the session going", std::nullopt,
       {{1000, "A"}, {4 * MINUTE, "n"}, {8 * MINUTE, "n"}}, 13 * MINUTE, "Ann"},
      {"the minutes left run out while typing", 2 * MINUTE,
       {{30000, "B"}, {60000, "o"}, {90000, "b"}, {110000, "!"}}, 2 * MINUTE, "Bob!"},
      {"no minutes left", 0, {}, 0, ""},
      // One Esc only leaves the conditions screen; the next ends the form.
      {"idle on the conditions screen", std::nullopt, {{500, "Kim"}, {2000, "\x1bOP"}}, 2000 + 5 * MINUTE, "Kim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConsole sim;
    SessionLimits limits(sim, c.time_left_ms);
    console_attach(&limits);
    start_form();
    for (const Key& k : c.keys) sim.type_at(k.at_ms, k.bytes);
    run_form_loop();
    EXPECT_TRUE(limits.over());
    EXPECT_EQ(g_state.key, KEY_ESC);
    EXPECT_GE(sim.now_ms(), c.ends_after_ms);
    EXPECT_LE(sim.now_ms(), c.ends_after_ms + SessionLimits::ESC_REPEAT_MS + 500);
    EXPECT_EQ(std::string(field_value(1).view()), c.field_1);
  }
}

// A key within the lone-Esc wait must not turn the limit's Esc into Alt+key.
TEST(SessionLimits, ACallerTypingFastPastTheLimitIsEndedAllTheSame) {
  SimConsole sim;
  SessionLimits limits(sim, MINUTE);
  console_attach(&limits);
  start_form();
  for (std::uint64_t at = MINUTE - 1000; at < MINUTE + 20000; at += 40) sim.type_at(at, "x");
  run_form_loop();
  EXPECT_EQ(g_state.key, KEY_ESC);
  EXPECT_LE(sim.now_ms(), MINUTE + 1000);  // the keys queued before it go first
  EXPECT_EQ(std::string(field_value(1).view()), std::string(19, 'x'));
}

TEST(SessionLimits, AnIdleCallersAnswersAreSavedAndTheClosingScreenShows) {
  ScratchDir dir;
  SimConsole sim;
  SessionLimits limits(sim, std::nullopt);
  console_attach(&limits);
  start_form();
  // Field 7 is the Boardname.
  sim.type("Ann\r010170\rParis\rDE\rDark Star\r");
  const Ending end = run_to_end([] {
    run_form_loop();
    shut_down();
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(std::string(field_value(7).view()), "Dark Star");
  EXPECT_NE(read_bytes("Dark_Sta.DIS").find("Dark Star"), std::string::npos);
  EXPECT_EQ(sim.row_text(3, 1, 37), "Thanks For Applying As Z<\xB4RVO Distro!");
}

}  // namespace
