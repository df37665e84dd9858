// The caller's time and idleness limits, on the simulated clock: whole
// sessions of minutes in no real time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/program_flow.h"
#include "data/screen_image.h"
#include "data/screen_layout.h"
#include "console/console.h"
#include "door/session_limits.h"
#include "form/form_state.h"
#include "support/recording_sim.h"
#include "support/run_to_end.h"
#include "support/scratch_dir.h"

namespace {

// In milliseconds, the unit of the simulated clock.
constexpr std::uint64_t MINUTE = 60 * 1000;

// The time is counted from the start of the session, not from the key before. One entry may hold
// several keys, or one key of several bytes such as "\x1bOP", which is F1.
struct Key {
  std::uint64_t at_ms;
  std::string bytes;
};

// No time_left_ms means no time limit at all, while 0 means the time is already used up.
struct Case {
  const char* what;
  std::optional<std::uint64_t> time_left_ms;
  std::vector<Key> keys;
  std::uint64_t ends_after_ms;  // the loop ends within a second after this
  std::string field_1;
};

TEST(SessionLimits, TheFormEndsAsIfEscWasPressed) {
  // An idle end is the last key's time plus five minutes: keys at 1 s, 4 min and 8 min give 8 + 5
  // = 13 min. In the row with 2 minutes left the last key is only 10 s old at the end, so the time
  // limit alone ends it.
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
    // The form functions take no console argument, so the limits must be attached before
    // start_form() for the first paint and the key reads to go through them.
    console_attach(&limits);
    start_form();
    for (const Key& k : c.keys) sim.type_at(k.at_ms, k.bytes);
    run_form_loop();
    EXPECT_TRUE(limits.over());
    EXPECT_EQ(g_state.key, KEY_ESC);
    EXPECT_GE(sim.now_ms(), c.ends_after_ms);
    // The conditions screen needs two Escs, so the repeat interval is allowed on top of the limit,
    // with 500 ms to spare for the loop to notice.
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
  // Keys come every 40 ms from 59 s to 80 s, so there is no pause around the limit. 25 of them
  // arrive before it, more than the 19 the field is expected to hold.
  for (std::uint64_t at = MINUTE - 1000; at < MINUTE + 20000; at += 40) sim.type_at(at, "x");
  run_form_loop();
  EXPECT_EQ(g_state.key, KEY_ESC);
  EXPECT_LE(sim.now_ms(), MINUTE + 1000);  // the keys queued before it go first
  EXPECT_EQ(std::string(field_value(1).view()), std::string(19, 'x'));
}

// The limit comes while the caller's keys wait in the queue, their Esc
// behind them: the keys before the Esc are taken at once, not a pass's wait
// each, nor the fade's, and the answers are saved.
TEST(SessionLimits, AtTheLimitTheKeysBeforeAQueuedEscAreTakenAtOnce) {
  ScratchDir dir;
  SimConsole sim;
  SessionLimits limits(sim, MINUTE);
  console_attach(&limits);
  start_form();
  sim.type_at(MINUTE - 30, "A\r010170\rP\rD\rDark Star\x1b");
  const Ending end = run_to_end([] {
    run_form_loop();
    shut_down(RunRules::terminal());
  });
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(console_run_end(), RunEnd::TimeLimit);
  EXPECT_LE(sim.now_ms(), MINUTE + 200) << "24 keys at a pass each would take 1.4 s, the fade 2 s more";
  EXPECT_NE(read_bytes("Dark_Sta.DIS").find("Boardname           : Dark Star\r\n"), std::string::npos);
}

// What the form's prompt slot holds now; "prompt" for either prompt's own text.
std::string slot(const SimConsole& sim, int column = FORM_PROMPT_COLUMN, int row = FORM_PROMPT_ROW) {
  // The end column is included, so this reads 17 cells, the length of a warning with its trailing
  // blank. Text that is no complete prompt is returned as it stands, so a failed check shows it.
  const std::string text = sim.row_text(row, column, column + 16);
  return text == SAVE_PROMPT_TEXT || text == INFO_PROMPT_TEXT || text == QUIT_PROMPT_TEXT ? "prompt" : text;
}

TEST(SessionLimits, TheCallerIsWarnedInThePromptSlotBeforeTheFormEnds) {
  struct Look {
    std::uint64_t at_ms;
    std::string slot;
    unsigned bells;  // rung so far
  };
  struct Case {
    const char* what;
    std::optional<std::uint64_t> time_left_ms;
    std::uint64_t idle_ms;
    std::vector<Key> keys;
    std::vector<Look> looks;
  };
  // Keys every 30 s keep the idle warning away.
  std::vector<Key> busy;
  for (std::uint64_t at = 30000; at < 10 * MINUTE; at += 30000) busy.push_back({at, "x"});
  const Case cases[] = {
      {"idle: a minute before, until a key",
       std::nullopt,
       SessionLimits::IDLE_LIMIT_MS,
       {{4 * MINUTE + 30000, "a"}},
       {{4 * MINUTE - 1000, "prompt", 0},
        {4 * MINUTE + 1000, "IDLE: 1 MIN LEFT ", 1},
        {4 * MINUTE + 29000, "IDLE: 1 MIN LEFT ", 1},
        {4 * MINUTE + 31000, "prompt", 1},
        {8 * MINUTE + 31000, "IDLE: 1 MIN LEFT ", 2}}},
      {"time: at 3 minutes left and at 1, for a few seconds each",
       5 * MINUTE,
       SessionLimits::IDLE_LIMIT_MS,
       busy,
       {{2 * MINUTE - 1000, "prompt", 0},
        {2 * MINUTE + 1000, "TIME: 3 MIN LEFT ", 1},
        {2 * MINUTE + 9000, "TIME: 3 MIN LEFT ", 1},
        {2 * MINUTE + 11000, "prompt", 1},
        {4 * MINUTE + 1000, "TIME: 1 MIN LEFT ", 2},
        {4 * MINUTE + 11000, "prompt", 2}}},
      {"a caller who comes with less than 3 minutes", 2 * MINUTE + 30000, SessionLimits::IDLE_LIMIT_MS, busy,
       {{1000, "TIME: 3 MIN LEFT ", 1}, {11000, "prompt", 1}, {91000, "TIME: 1 MIN LEFT ", 2}}},
      {"a short idle limit warns halfway", std::nullopt, MINUTE, {}, {{29000, "prompt", 0}, {31000, "IDLE: 30 SEC LEFT", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimConsole sim;
    SessionLimits limits(sim, c.time_left_ms, c.idle_ms);
    console_attach(&limits);
    start_form();
    for (const Key& k : c.keys) sim.type_at(k.at_ms, k.bytes);
    for (const Look& look : c.looks) {
      while (sim.now_ms() < look.at_ms) form_pass(PASS_DELAY_MS);
      SCOPED_TRACE(look.at_ms);
      EXPECT_EQ(slot(sim), look.slot);
      EXPECT_EQ(sim.bells, look.bells);
      // The art and the labels stay: only the slot's 17 cells change.
      for (int row = 22; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          if (row == FORM_PROMPT_ROW && column >= FORM_PROMPT_COLUMN && column < FORM_PROMPT_COLUMN + 17) continue;
          const int k = (row - 1) * 80 + column - 1;
          const std::uint8_t want = k == 1999 ? FORM_SCREEN.last_character : FORM_SCREEN.bytes[2 * k];
          ASSERT_EQ(sim.screen().at(column, row).character, want) << column << "," << row;
        }
    }
  }
}

// The conditions screen's slot warns too.
TEST(SessionLimits, TheConditionsScreenShowsTheWarningInItsSlot) {
  RecordingSim sim;
  // With 1:30 left the last warning is due at 30 s, between the F1 at 1 s and the Esc at 35 s, so
  // it must appear on the conditions screen.
  SessionLimits limits(sim, MINUTE + 30000);
  console_attach(&limits);
  start_form();
  sim.type_at(1000, "\x1bOP");
  sim.type_at(35000, "\x1b");  // back to the form once the 1-minute warning has shown
  while (sim.now_ms() < 36000) form_pass(PASS_DELAY_MS);
  // By now the form is back on the screen, so the warning can only be found in the recorded shots.
  // How many show it isn't fixed; one is enough.
  int warned = 0;
  for (const ScreenModel& shot : sim.shots) {
    std::string text;
    for (int c = QUIT_PROMPT_COLUMN; c < QUIT_PROMPT_COLUMN + 17; ++c) text += static_cast<char>(shot.at(c, QUIT_PROMPT_ROW).character);
    if (text == "TIME: 1 MIN LEFT ") ++warned;
  }
  EXPECT_GT(warned, 0);
  EXPECT_EQ(sim.bells, 2u) << "the 2 minutes left at the start, then the last one";
}

// A warning's bell comes with its words: the frame that rings it shows them
// in the slot (a caller with 2 minutes once heard a bell with nothing to read).
TEST(SessionLimits, AWarningsBellRingsInTheFrameThatShowsItsWords) {
  struct BellSim : SimConsole {
    std::vector<std::string> slots;  // the slot in each frame that rang
    void present(ScreenModel& model) override {
      if (model.pending_bells > 0) {
        std::string text;
        for (int c = FORM_PROMPT_COLUMN; c < FORM_PROMPT_COLUMN + 17; ++c)
          text += static_cast<char>(model.at(c, FORM_PROMPT_ROW).character);
        slots.push_back(text);
      }
      SimConsole::present(model);
    }
  };
  const struct {
    std::optional<std::uint64_t> time_left_ms;
    std::uint64_t idle_ms, run_ms;
    std::vector<std::string> slots;
  } cases[] = {
      {2 * MINUTE, SessionLimits::IDLE_LIMIT_MS, 15000, {"TIME: 2 MIN LEFT "}},
      {std::nullopt, MINUTE, 35000, {"IDLE: 30 SEC LEFT"}},
  };
  for (const auto& c : cases) {
    BellSim sim;
    SessionLimits limits(sim, c.time_left_ms, c.idle_ms);
    console_attach(&limits);
    start_form();
    while (sim.now_ms() < c.run_ms) form_pass(PASS_DELAY_MS);
    EXPECT_EQ(sim.slots, c.slots);
  }
}

// The door sends a key's echo at once, so it must learn when the form has
// read a key and when it asks for the next: through the limits, the read
// after the screen shown before it, the ask after the screen showing what
// the key did.
TEST(SessionLimits, TheFormsReadingOfAKeyReachesTheTransportBeforeItsEcho) {
  struct ReadSim : SimConsole {
    // 'r' for a key read, '?' for the form asking for a key, the Handle
    // field's first cell for a present; none twice in a row.
    std::string events;
    void add(char event) {
      if (events.empty() || events.back() != event) events += event;
    }
    void key_read() override { add('r'); }
    void key_asked() override { add('?'); }
    void present(ScreenModel& model) override {
      add(static_cast<char>(model.at(field_spec(1).column, field_spec(1).row).character));
      SimConsole::present(model);
    }
  };
  ReadSim sim;
  SessionLimits limits(sim, std::nullopt);
  console_attach(&limits);
  start_form();
  sim.type_at(1000, "A");
  while (sim.now_ms() < 2000) form_pass(PASS_DELAY_MS);
  const std::size_t read = sim.events.find('r');
  ASSERT_NE(read, std::string::npos) << sim.events;
  EXPECT_EQ(sim.events.substr(read - 2, 5), (std::string{static_cast<char>(FILL_CHAR), '?', 'r', 'A', '?'}));
}

// A limit ends the form as an Esc would: the answers are saved, the closing
// screen shows, and the door's log names the limit (no "after Esc": the
// caller pressed none).
TEST(SessionLimits, ACallerAtALimitHasTheAnswersSavedAndTheLogNamesTheLimit) {
  const struct {
    const char* what;
    std::optional<std::uint64_t> time_left_ms;
    const char* log_ends;
  } cases[] = {
      {"idle", std::nullopt, "  saved Dark_Sta.DIS, idle limit\n"},
      {"out of time", 2 * MINUTE, "  saved Dark_Sta.DIS, time limit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    SimConsole sim;
    SessionLimits limits(sim, c.time_left_ms);
    console_attach(&limits);
    start_form();
    // Field 7 is the Boardname.
    sim.type("Ann\r010170\rParis\rDE\rDark Star\r");
    const Ending end = run_to_end([] {
      run_form_loop();
      static const RunRules rules = RunRules::door({3, "Ann", "Ann Caller"});
      shut_down(rules);
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(std::string(field_value(7).view()), "Dark Star");
    EXPECT_NE(read_bytes("Dark_Sta.DIS").find("Dark Star"), std::string::npos);
    EXPECT_EQ(sim.row_text(3, 1, 37), "Thanks For Applying As Z<\xB4RVO Distro!");
    EXPECT_TRUE(read_bytes(DOOR_LOG).ends_with(c.log_ends)) << read_bytes(DOOR_LOG);
  }
}

}  // namespace
