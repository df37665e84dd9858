// Calls that may end the process, caught as they end: the exit status and
// what they printed on standard output (where the run-time error report goes).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/sim_console.h"

// Whether `text` is "Runtime error NNN at XXXX:XXXX." (upper-case hex
// digits) for `number`, followed by `end`.
bool is_report(const std::string& text, int number, const std::string& end);

// A call that may end the process: the exit status (-1 when it returned)
// and what it printed on standard output.
struct Ending {
  int status = -1;
  std::string output;
};

template <typename F>
Ending run_to_end(F&& f) {
  Ending ending;
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const ProcessEnded& end) {
    ending.status = end.status;
  }
  ending.output = testing::internal::GetCapturedStdout();
  return ending;
}
