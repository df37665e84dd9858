// What the console needs from the world around it: a clock, typed bytes, a
// place to show the screen and a way to end the process. The real one is the
// controlling terminal (terminal.h); tests plug in a simulated one.
#pragma once

#include <cstdint>
#include <string>

struct ScreenModel;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Monotonic milliseconds.
  virtual std::uint64_t now_ms() = 0;

  // Waits at most timeout_ms (0: just look, -1: no limit) for typed bytes
  // and appends those that arrived to `bytes`. May return early with none.
  virtual void wait_input(int timeout_ms, std::string& bytes) = 0;

  // Mirrors the model; sends only what changed since the last call.
  virtual void present(ScreenModel& model) = 0;

  // Puts the terminal back as it was found and ends the process.
  [[noreturn]] virtual void end_process(int status) = 0;
};

// The console's own model of the screen, for backends and tests.
ScreenModel& console_model();

// How long a lone Esc waits for the rest of a key's sequence; the terminal
// takes it from ESCDELAY, tests choose their own.
void console_set_esc_wait_ms(unsigned ms);

// Puts the console back to its starting state: blank screen in 0x07, cursor
// at 1,1, no keys waiting. For tests that run the console many times.
void console_reset();
