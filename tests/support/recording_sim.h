// A simulated console that keeps every new look of the screen, so a test can
// look at each pass of a loop after the loop has ended. The console shows
// the screen at each wait and key poll; a look the same as the last one is
// not kept again.
#pragma once

#include <vector>

#include "console/screen_model.h"
#include "support/sim_console.h"

class RecordingSim : public SimConsole {
 public:
  void present(ScreenModel& model) override {
    SimConsole::present(model);
    if (shots.empty() || !same_look(shots.back(), model)) shots.push_back(model);
  }
  std::vector<ScreenModel> shots;

 private:
  static bool same_look(const ScreenModel& a, const ScreenModel& b) {
    return a.cells == b.cells && a.column == b.column && a.row == b.row &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
  }
};
