// What the music tests share: the built files, a scratch directory to run
// the loader in, and a run caught as it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/sim_console.h"

std::vector<std::uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether `text` is "Runtime error NNN at XXXX:XXXX." (upper-case hex
// digits) for `number`, followed by `end`.
bool is_report(const std::string& text, int number, const std::string& end);

// The module as the build composed it.
const std::vector<std::uint8_t>& built_module();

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
