// The program's entry and its one polling loop.
#pragma once

#include <cstdint>

inline constexpr unsigned PASS_DELAY_MS = 60;
inline constexpr unsigned FADE_WAIT_MS = 2000;

[[noreturn]] void run_program();
void start_up();
void run_form_loop();
[[noreturn]] void shut_down();
