// The signals that end a run, in every mode: one set of handlers.
//
// SIGHUP and SIGTERM only note that they came and wake the run's waits
// (signal_wake_fd); the run's rules (run_rules.h) decide what follows, at
// the next wait: the answers saved if an Esc has come, else an ending with
// the status and the log line of that signal.
//
// The others that end a process (SIGINT, SIGQUIT and the crashes) remove
// the file named by console_remove_on_signal (console.h), put the terminal
// back (the hook given), then end the process by the same signal, as it
// would have ended without them.
#pragma once

// `keep_ignored`: a signal that whoever started us set to be ignored stays
// ignored (a door's board, a window's desktop). The terminal takes them all:
// its hang-up must end it even under nohup. `put_back` runs in a handler,
// so it must be async-signal-safe; nullptr for none.
void signal_exit_install(bool keep_ignored, void (*put_back)() = nullptr);

// SIGHUP or SIGTERM, whichever came first; 0 while neither has.
int signal_exit_pending();

// Readable from the moment a handler has something for the run's loop
// (SIGHUP, SIGTERM, or what signal_wake sends); -1 when there is no pipe.
// Whoever polls it reads it empty.
int signal_wake_fd();

// For other handlers (the terminal's continue and resize): `what` to the
// loop through the same pipe. Async-signal-safe.
void signal_wake(char what);

// A fatal signal handler's first step: removes the file named by
// console_remove_on_signal, if any. Async-signal-safe.
void signal_exit_remove_file();
