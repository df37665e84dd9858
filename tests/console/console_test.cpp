// The console's waits on a simulated terminal: what the terminal loses
// meanwhile is shown again at once.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "console/console.h"
#include "console/console_backend.h"
#include "console/key_queue.h"
#include "console/signal_exit.h"
#include "support/sim_console.h"

namespace {

// Each wait lasts 2000 simulated ms and the picture goes at 500, so a repaint held back until the
// key arrives or the delay ends would leave no entry for 500.
TEST(Console, EveryWaitShowsTheScreenAgainAsSoonAsTheTerminalLostIt) {
  const struct {
    const char* name;
    std::function<void(SimConsole&)> wait;
  } waits[] = {
      {"delay", [](SimConsole&) { delay_ms(2000); }},
      {"read_key", [](SimConsole& sim) { sim.type_at(2000, "a"); read_key(); }},
      {"lone Esc settling", [](SimConsole& sim) { sim.type_at(0, "\x1b"); sim.type_at(2000, "a"); delay_ms(2000); }},
  };
  for (const auto& w : waits) {
    SCOPED_TRACE(w.name);
    SimConsole sim;
    sim.lose_picture_at(500);
    w.wait(sim);
    const auto& at = sim.present_times_ms;
    EXPECT_NE(std::find(at.begin(), at.end(), 500u), at.end()) << "shown again at 500 ms";
    // Catches a wait that the repaint cuts short or starts over.
    EXPECT_EQ(sim.now_ms(), 2000u) << "and the wait goes on to its end";
  }
}

// An Esc is a key of its own, never an extended key's scan code (Alt+]'s
// is 27 too).
TEST(KeyQueue, KeepingThroughEscDropsWhatFollowsTheFirstEscOnly) {
  KeyQueue q;
  q.push_extended(27);
  q.push('a');
  EXPECT_FALSE(q.keep_through_esc());
  EXPECT_EQ(q.size(), 3u);
  q.push(27);
  q.push('b');
  q.push(27);
  EXPECT_TRUE(q.keep_through_esc());
  EXPECT_EQ(q.size(), 4u);
}

// A backend reports an ending: with an Esc among the keys, or still in the
// decoder's wait, the keys up to it come at once, those after it never,
// then Esc whenever a key is asked for; no wait waits any more. Without
// one the run ends with the ending's status.
TEST(Console, AnEndingTakesTheKeysUpToAnEscAtOnceOrEndsTheRun) {
  const struct {
    const char* what;
    bool settled;  // the Esc has waited its time; more keys came after it
  } cases[] = {{"Esc queued, keys behind it", true}, {"Esc in its wait", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimConsole sim;
    sim.type("ab\x1b");
    if (c.settled) {
      delay_ms(200);
      sim.type("cd");
    }
    EXPECT_TRUE(key_pressed());
    console_run_ended(RunEnd::HangUp);
    // A limit reached in the same wait comes second: the first ending is
    // the one the run ended by.
    console_run_ended(RunEnd::TimeLimit);
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(console_run_end(), RunEnd::HangUp);
    std::string read;
    for (int i = 0; i < 3; ++i) read += static_cast<char>(read_key());
    EXPECT_EQ(read, "ab\x1b");
    EXPECT_EQ(read_key(), 27) << "and Esc from then on";
    const std::uint64_t before = sim.now_ms();
    delay_ms(2000);
    EXPECT_EQ(sim.now_ms(), before) << "no wait waits";
  }
  for (const RunEnd end : {RunEnd::HangUp, RunEnd::HangUpSignal, RunEnd::Terminated, RunEnd::WindowClosed}) {
    SimConsole sim;
    sim.type("ab");
    EXPECT_TRUE(key_pressed());
    console_run_ended(end);
    try {
      key_pressed();
      ADD_FAILURE() << "the run went on";
    } catch (const ProcessEnded& ended) {
      EXPECT_EQ(ended.status, end == RunEnd::Terminated ? 143 : 129);
    }
  }
}

// A board that sends SIGHUP and then SIGTERM before the run looks: the
// first is the ending (its status, its log line).
[[noreturn]] void hang_up_then_terminate() {
  signal_exit_install(false);
  ::raise(SIGHUP);
  ::raise(SIGTERM);
  ::_exit(signal_exit_pending());
}

TEST(SignalExit, OfTwoEndingSignalsTheFirstIsTheOneTaken) {
  EXPECT_EXIT(hang_up_then_terminate(), testing::ExitedWithCode(SIGHUP), "");
}

}  // namespace
