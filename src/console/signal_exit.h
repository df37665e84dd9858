// Ending by a signal without leaving half a file behind, for a console whose
// backend has no terminal of its own to put back (a door's connection, a
// window). The terminal's own handlers (terminal.cpp) do the same first.
#pragma once

// Handlers for the signals that end the process: each removes the file named
// by console_remove_on_signal (console.h), then ends the process by the same
// signal, as it would have ended without them. A signal that whoever started
// us set to be ignored stays ignored.
//
// `hang_up_waits_for_saving`: from signal_exit_saving() on, SIGHUP ends
// nothing; it is only noted (signal_exit_hung_up()), and the answers the user
// asked to save are saved all the same. Without it SIGHUP ends the process
// like the others, at any moment.
void signal_exit_install(bool hang_up_waits_for_saving);

// Esc has ended the form; see above.
void signal_exit_saving();

// Whether SIGHUP has come since signal_exit_saving().
bool signal_exit_hung_up();

// A fatal signal handler's first step: removes the file named by
// console_remove_on_signal, if any. Async-signal-safe.
void signal_exit_remove_file();
