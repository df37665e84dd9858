// The text console: an 80x25 screen of (CP437 character, attribute) cells with
// a cursor and a current attribute, a PC keyboard and a millisecond timer.
//
// The rest of the program sees only these operations. Behind them the model
// (screen_model.h) is mirrored by a backend (console_backend.h): the
// controlling terminal (terminal.h), a door's caller, a window of its own,
// or, in tests, a simulated one with a simulated clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/run_rules.h"

class ConsoleBackend;

// Key codes as read_key gives them.
inline constexpr std::uint8_t KEY_EXTENDED = 0;   // scan code follows as the next code
inline constexpr std::uint8_t SCAN_F1 = 59;
inline constexpr std::uint8_t KEY_BACKSPACE = 8;
inline constexpr std::uint8_t KEY_ENTER = 13;
inline constexpr std::uint8_t KEY_ESC = 27;
inline constexpr std::uint8_t NO_KEY = 18;

// --- set-up -----------------------------------------------------------------

// Opens the controlling terminal, switches it to raw mode and installs the
// restore-on-exit signal handlers. Prints one line to stderr and exits
// non-zero when there is no terminal. Must run before any other operation;
// does nothing when a backend is attached already.
void console_init();

// Runs the console on a backend of the caller's (tests, other transports).
// Replaces any other; the console starts afresh: blank screen in 0x07,
// cursor at 1,1, no keys waiting.
void console_attach(ConsoleBackend* backend);

// The run's rules, for the endings a backend reports; until this is called,
// a terminal's.
void console_run_rules(const RunRules& rules);

// Esc has ended the form and the answers are about to be saved: whatever
// ends the run from now on, they are saved all the same (the closing screen
// then reaches whom it can) and the status is the save's.
void console_saving();

// What ended the run besides the user's Esc, if anything has: once it has,
// no wait waits, a key asked for is Esc once the keys typed before the Esc
// are taken, and the answers are saved.
std::optional<RunEnd> console_run_end();

// What the prompt slot shows instead of the prompt's text, in the prompt's
// colours, for as long as it is not empty: 17 CP437 characters (the door's
// warnings before it ends the form).
std::string_view console_notice();

// Shows the screen as the process leaves it, restores the terminal and ends
// the process.
[[noreturn]] void console_exit(int status);

// Names a file that a signal ending the process removes, as the terminal's
// signal handlers put the terminal back: one still being written, which
// would hold half of something. nullptr: none. Copied, so the handlers can
// read it at any moment; a name of 4096 bytes or more is not kept.
void console_remove_on_signal(const char* path);

// --- screen -----------------------------------------------------------------

void goto_xy(int column, int row);
void set_attr(std::uint8_t attribute);
void set_foreground(std::uint8_t colour);
void set_background(std::uint8_t colour);
void put_char(std::uint8_t character);
void put_text(std::string_view text);   // CP437 bytes
void put_line(std::string_view text);
void clear_screen();
void poke_cell(int column, int row, std::uint8_t character, std::uint8_t attribute);
void hide_cursor();
void show_cursor();
void disable_break();

int where_x();
int where_y();
std::uint8_t current_attr();

// --- keyboard and timer -----------------------------------------------------

bool key_pressed();
std::uint8_t read_key();
void delay_ms(unsigned milliseconds);

// Writes the pending screen changes to the terminal now. The waits above do
// this themselves.
void console_flush();

// Shows the screen as the process leaves it: in a window too small for the
// form, what fits of it, with the cursor below for the shell. Nothing is
// shown after it. console_exit does this itself; the run-time error report
// needs it before it prints.
void console_show_last();

// Writes the run-time error report's text where the user sees it: on
// standard output, or to a door's caller.
void console_report(std::string_view text);
