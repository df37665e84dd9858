/*
 * Drives the console from a script of timed events instead of a real terminal. Typed bytes and
 * picture losses share one queue ordered by time; wait_bytes hands over at most one event per call
 * and is where the clock advances. Construction attaches the object to the console and resets
 * g_state. Running out of script during an endless wait, or ending the process, throws
 * ProcessEnded to unwind to the test.
 */
#include "support/sim_console.h"

#include <algorithm>

#include "console/console.h"
#include "console/key_decoder.h"
#include "form/form_state.h"

SimConsole::SimConsole() {
  console_attach(this);
  g_state = FormState{};
}

SimConsole::~SimConsole() { console_attach(nullptr); }

void SimConsole::type(std::string_view bytes) { type_at(now_, bytes); }

void SimConsole::type_at(std::uint64_t at_ms, std::string_view bytes) { schedule({at_ms, std::string(bytes), false}); }

void SimConsole::lose_picture_at(std::uint64_t at_ms) { schedule({at_ms, {}, true}); }

void SimConsole::schedule(Pending event) {
  pending_.push_back(std::move(event));
  // Stable, so events set for the same time arrive in the order they were scheduled.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.at_ms < b.at_ms; });
}

bool SimConsole::take_due(std::string& bytes) {
  if (pending_.empty() || pending_.front().at_ms > now_) return false;
  bytes += pending_.front().bytes;
  const bool lost = pending_.front().lost_picture;
  pending_.erase(pending_.begin());
  return lost;
}

const ScreenModel& SimConsole::screen() const { return console_model(); }

std::string SimConsole::row_text(int row, int from, int to) const {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(console_model().at(c, row).character);
  return out;
}

bool SimConsole::wait_bytes(int timeout_ms, std::string& bytes) {
  if (!pending_.empty() && pending_.front().at_ms <= now_) {
    still_looks_ = 0;
    return take_due(bytes);
  }
  if (timeout_ms < 0) {
    if (pending_.empty()) throw ProcessEnded{-1};  // would wait for ever: the script ran out
    // An endless wait lasts until the next event: at 200 ms with one due at 500, the timeout
    // becomes 300.
    timeout_ms = static_cast<int>(pending_.front().at_ms - now_);
  }
  if (timeout_ms == 0) {
    // A look now and then is the program's way; ten thousand in a row with
    // nothing arriving is a loop waiting for time that never comes.
    if (++still_looks_ >= STILL_LOOKS_LIMIT)
      throw SimClockStuck("the simulated clock is stuck at " + std::to_string(now_) + " ms: " +
                          std::to_string(STILL_LOOKS_LIMIT) +
                          " waits of 0 ms in a row and nothing arrived (a loop waiting for time to pass)");
    return false;
  }
  still_looks_ = 0;
  std::uint64_t until = now_ + static_cast<std::uint64_t>(timeout_ms);
  // An earlier event cuts the wait short: at 100 ms, a 50 ms wait with input due at 120 ends at
  // 120 and adds 20 to waited_ms.
  if (!pending_.empty() && pending_.front().at_ms < until) until = pending_.front().at_ms;
  waited_ms += until - now_;
  now_ = until;
  return take_due(bytes);
}

void SimConsole::present(ScreenModel& model) {
  ++presents;
  present_times_ms.push_back(now_);
  // Takes the bells over and clears them, so the next present does not count them again.
  bells += model.pending_bells;
  model.pending_bells = 0;
}

void SimConsole::end_process(int status) { throw ProcessEnded{status}; }
