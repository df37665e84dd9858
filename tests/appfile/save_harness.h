// Running a whole save on a simulated console, in this process or in a child
// (for limits and privileges that must not touch the test runner).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/run_rules.h"
#include "console/screen_model.h"
#include "support/scratch_dir.h"

// The end of a save as the user saw it.
struct SaveResult {
  int status = -1000;  // exit status, or negative when the save never ended
  ScreenModel screen;
  bool check_passed = true;  // what run_save_in_child's `after` found
  char not_set_up[240] = "";  // SKIPPED: why the child could not be set up, for the skip to say
};

// The rules run_save saves under: a terminal's unless a test sets others
// (in a child, where they stay behind with it).
RunRules& save_rules();

// Runs save_application on a fresh simulated console, as shut_down leaves
// it (cursor hidden, attribute 8), after `prepare` has filled in g_state.
SaveResult run_save(const std::function<void()>& prepare);

// The same in a forked child; `in_child` runs first there (limits,
// privileges, mounts), `after` checks there what is left once the save has
// ended. A child whose `in_child` returns false reports status SKIPPED, and
// in `not_set_up` the reason cannot_set_up was given.
inline constexpr int SKIPPED = -2000;
SaveResult run_save_in_child(const std::function<bool()>& in_child,
                             const std::function<void()>& prepare,
                             const std::function<bool()>& after = {});

// For `in_child`: why it can't set the child up here, with what errno says
// when `with_errno`; returns false, for `return cannot_set_up(...)`.
bool cannot_set_up(const std::string& why, bool with_errno = true);

// For `in_child`: from now on the system calls `numbers` (__NR_...) fail
// with `error`, as a file system that can't do them makes them fail; false
// (and the reason given to cannot_set_up) when the filter can't be set up.
bool refuse_system_calls(std::initializer_list<long> numbers, int error);
