// What the console needs from the world around it: a clock, typed keys, a
// place to show the screen and a way to end the process. The backends are
// the controlling terminal (terminal.h), a door's caller (src/door/), a
// window of its own (src/window/) and the tests' simulated ones. A backend
// that reads a terminal's bytes derives from ByteStreamBackend
// (byte_stream_backend.h), which turns them into keys; one that draws on an
// ANSI terminal of any kind leaves the drawing to a Presenter (presenter.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/run_rules.h"

class KeyQueue;
struct ScreenModel;

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  // Monotonic milliseconds.
  virtual std::uint64_t now_ms() = 0;

  // Waits at most timeout_ms (0: just look, -1: no limit) for keys and puts
  // the PC key codes of those that arrived into `keys`. May return early with
  // none. True when the terminal lost its picture meanwhile (its window was
  // resized, the process continued after a suspend): the console then
  // presents the screen again at once, whatever it is waiting for.
  virtual bool wait_keys(int timeout_ms, KeyQueue& keys) = 0;

  // Mirrors the model; sends only what changed since the last call.
  virtual void present(ScreenModel& model) = 0;

  // The form has read a typed key: the presents from now on show what it
  // did, until it asks for the next key.
  virtual void key_read() {}
  // The form asks whether a key has come (or waits for one), having shown
  // the screen as it stands.
  virtual void key_asked() {}

  // Shows the screen as the process leaves it; nothing is presented after.
  virtual void present_last(ScreenModel& model) { present(model); }

  // Shows the run-time error report where the cursor stands. The terminal
  // shares standard output with us; a backend elsewhere sends it its own way.
  virtual void report(std::string_view text);

  // Puts the terminal back as it was found and ends the process.
  [[noreturn]] virtual void end_process(int status) = 0;

  // The run is ending (see console_run_ended): what the user typed that
  // can still be read goes into `keys` at once, and a key still being
  // waited for (a lone Esc) is settled.
  virtual void take_rest(KeyQueue& /*keys*/) {}

  // What ended the run, once the console has it: from now on nothing waits
  // for the user, and the end goes as quickly as the ending asks.
  virtual void ending(RunEnd /*end*/) {}

  // A word for the user from whoever runs the console (a door's limits): 17
  // CP437 characters that the prompt slot shows instead of the prompt's
  // text; empty when there is none.
  virtual std::string_view notice() { return {}; }
};

// A backend's report that something other than the user's Esc ends the run:
// the console and the run's rules (run_rules.h) decide what follows, as
// soon as the backend's wait returns, which it then does at once. Only the
// first report counts.
void console_run_ended(RunEnd end);

// The console's own model of the screen, for backends and tests.
ScreenModel& console_model();

// The system's monotonic clock in milliseconds, for the backends that run on
// it. Safe in a signal handler.
std::uint64_t monotonic_ms();
