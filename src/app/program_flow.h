// The program's entry, its one polling loop and the loop's pass, which the
// tests and the benchmarks run as the loop does.
#pragma once

#include <cstdint>

#include "console/run_rules.h"
#include "data/screen_layout.h"

inline constexpr unsigned FADE_WAIT_MS = 2000;

// The whole run, under the run's rules (which must outlive it: it never
// returns).
[[noreturn]] void run_program(const RunRules& rules);
void start_up();

// The form as start-up hands it to the loop: the form screen drawn, the
// cursor on the first field, which is current and loads its text at the
// next pass, and the save prompt's first frame next.
void start_form();

// One pass of the form loop: the current field drawn and shown for
// `wait_ms` (the loop waits PASS_DELAY_MS; tests and benchmarks give 0),
// then the key that came meanwhile, if any, acted on and the prompt's next
// frame drawn. g_state.key is left holding the pass's key.
void form_pass(unsigned wait_ms);

void run_form_loop();
[[noreturn]] void shut_down(const RunRules& rules);
