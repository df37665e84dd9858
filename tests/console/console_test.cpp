// The console's waits on a simulated terminal: what the terminal loses
// meanwhile is shown again at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "console/console.h"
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

}  // namespace
