// Runs a program in a pseudo-terminal and reads its screen back through a
// real terminal emulator (libvterm), for end-to-end tests.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cp437_stream.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

// Paints ANSI colours 0-15 in the VGA palette of the matching DOS colours.
void set_vga_palette(VTermState* state);
// A BBS terminal's colours after a reset (SGR 0): light grey on black.
void set_bbs_default_colours(VTermState* state);

struct TermCell {
  std::string text;      // UTF-8 of the cell's glyph; " " for an empty cell
  std::uint32_t fg = 0;  // 0xRRGGBB as the emulator paints it (entries 16-255 as xterm does)
  std::uint32_t bg = 0;
  bool bold = false;
};

struct PtyOptions {
  // "NAME=value" set, "NAME" removed; after TERM=xterm (16 colours, which
  // the emulator paints in the VGA palette) and COLORTERM, STY, TMUX,
  // ZARVFORM_COLORS, XTERM_VERSION and MLTERM unset.
  std::vector<std::string> env;
  std::string cwd;               // empty: the test's own
  std::string stderr_path;       // empty: stderr is the terminal too
  int columns = 80;
  int rows = 25;
  bool bold_is_bright = false;   // as the Linux console paints bold
  // Signals blocked, and signals ignored, as the program starts: as a
  // caller's script (nohup, a service manager) may hand them down.
  std::vector<int> blocked_signals;
  std::vector<int> ignored_signals;
  std::vector<std::string> args;  // the program's arguments
  // The program writes CP437, as a door on a board's pseudo-terminal does:
  // read back as a BBS terminal shows it.
  bool cp437 = false;
};

class PtyTerminal {
 public:
  PtyTerminal();
  ~PtyTerminal();
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  void start(const std::string& program, const PtyOptions& options = {});

  void send(std::string_view bytes);
  // Puts bytes on the emulator's screen as if another program had written
  // to the terminal (the shell, while the program was stopped).
  void show_foreign(std::string_view bytes);
  // Reads what the program sends for up to `ms` milliseconds.
  void pump(int ms);
  // Pumps until `done()` holds or the time is up; returns whether it held.
  bool wait_for(const std::function<bool()>& done, int timeout_ms = 5000);
  bool wait_for_text(std::string_view utf8, int timeout_ms = 5000);
  bool screen_has(std::string_view utf8) const;

  std::string row_text(int row) const;  // 1-based, UTF-8, trailing blanks kept
  // The UTF-8 text of `length` cells from (column, row).
  std::string text_at(int column, int row, int length) const;
  TermCell cell(int column, int row) const;
  int cursor_column() const;
  int cursor_row() const;
  bool cursor_visible() const { return cursor_visible_; }
  int scrolled_lines() const { return scrolled_lines_; }
  unsigned bells() const;

  // The program's exit status, 128 + signal when a signal ended it, -1 when
  // it is still running after the timeout.
  int wait_exit(int timeout_ms = 10000);
  // The status as waitpid gave it, once wait_exit has seen the end; -1 before.
  int wait_status() const { return wait_status_; }
  void kill(int sig);
  // Waits until the program has stopped (Ctrl-Z, SIGTSTP).
  bool wait_stopped(int timeout_ms = 5000);
  void resize(int columns, int rows);
  // Closes the terminal's far end, as a terminal window closing does.
  void hang_up();
  // Stops the terminal taking the program's output (as Ctrl-S does where
  // the terminal obeys it), or lets it go on.
  void stop_output(bool stopped);
  termios modes() const;  // the terminal's modes as the program left them
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  static int on_termprop(int prop, void* value, void* user);
  static int on_pushline(int cols, const void* cells, void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int wait_status_ = -1;
  bool cursor_visible_ = true;
  int scrolled_lines_ = 0;
  std::string output_;
  bool cp437_ = false;
  Cp437Stream cp437_stream_;
};

// The path of the built program, and a fresh directory holding a link to it
// under the name it looks for itself, or nothing at all (removed when the
// test program ends).
std::string zarvform_path();
std::string make_run_directory(bool with_program = true);

// Starts the program (in a fresh run directory unless options.cwd names one)
// and waits until the whole form is up: field 1's dots on row 9 and the
// bottom-right cell.
bool start_form(PtyTerminal& term, PtyOptions options = {});
