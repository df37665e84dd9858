// Mirrors the screen model to an ANSI terminal. Keeps what the terminal was
// last sent and emits the cells that changed since (and, where that is
// shorter than a cursor move, unchanged cells between them again), each run
// placed by cursor addressing so that a glyph drawn wide can't shift the grid. Knows
// the escape sequences; does no I/O. How it writes (colours, cursor shapes,
// character encoding) is the TerminalTraits it is given.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "console/vga_palette.h"

enum class ColourMode : std::uint8_t {
  TrueColour,  // exact VGA palette through 24-bit SGR
  Ansi16,      // 30-37/90-97 on 40-47, in the terminal's own palette
  Xterm256,    // the nearest entries of the xterm 256-colour cube and grey ramp
  Ansi16Bold,  // 30-37 on 40-47, bright foregrounds through bold
};

enum class OutputEncoding : std::uint8_t {
  Utf8,   // each CP437 code as its Unicode glyph
  Cp437,  // the codes themselves, as PC terminals take them
};

// How the terminal paints colours, cursors and characters.
struct TerminalTraits {
  ColourMode colour_mode = ColourMode::Ansi16;
  bool cursor_shapes = true;  // DECSCUSR understood
  OutputEncoding encoding = OutputEncoding::Utf8;
  // The Linux console: its 16-colour palette is set to VGA's while we run
  // and put back on the way out.
  bool linux_palette = false;
  // A BBS terminal (SyncTERM, NetRunner, ...): only the SGR codes of the DOS
  // ANSI driver (0, 1, 5, 30-37, 40-47), and the bottom-right cell filled
  // by inserting, as some of them wrap there whatever autowrap is set to.
  bool ansi_bbs = false;
  // xterm and its kin in 16-colour mode: the palette set to VGA's through
  // OSC 4 while we run, and put back with OSC 104.
  bool osc_palette = false;
};

// The environment variables the choice of traits reads; null for unset.
struct TerminalEnvironment {
  const char* term = nullptr;
  const char* colorterm = nullptr;
  const char* sty = nullptr;              // set inside GNU screen
  const char* tmux = nullptr;             // set inside tmux
  const char* zarvform_colors = nullptr;  // the user's choice: 24bit, 256 or 16
  const char* xterm_version = nullptr;    // set by xterm
  const char* mlterm = nullptr;           // set by mlterm
};

TerminalEnvironment terminal_environment();  // this process's
TerminalTraits traits_from_environment(const TerminalEnvironment& env);
// The line for standard error when ZARVFORM_COLORS names no colour mode
// (empty when it does, or is unset or empty).
std::string colour_choice_complaint(const char* zarvform_colors);

// The xterm 256-colour entry nearest to each VGA colour, from the 6x6x6 cube
// and the grey ramp (16-255); the first 16 entries are the terminal's own
// palette and can't be trusted.
inline constexpr std::array<std::uint8_t, 16> VGA_XTERM256{16,  19,  34,  37,  124, 127, 130, 248,
                                                           240, 63,  83,  87,  203, 207, 227, 231};

// The colour xterm gives entry 16-255 of its table, as 0xRRGGBB.
constexpr std::uint32_t xterm256_rgb(int index) {
  if (index >= 232) {
    const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  const int cube = index - 16;
  const auto level = [](int step) { return static_cast<std::uint32_t>(step == 0 ? 0 : 55 + 40 * step); };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

// Terminal facts every backend's output shares: the cursor to a cell
// (1-based; the shortest absolute form), and a cleared screen in the
// terminal's reset colours with the cursor at the top left.
void append_cursor_position(std::string& out, int column, int row);
inline constexpr const char* CLEAR_SCREEN = "\x1b[0m\x1b[H\x1b[2J";

class Renderer {
 public:
  explicit Renderer(TerminalTraits traits) : traits_(traits) {}

  const TerminalTraits& traits() const { return traits_; }

  // The terminal's contents are unknown: the next render clears it and sends
  // every cell.
  void invalidate() { valid_ = false; }

  // The rows of the model the terminal shows, from `top` on, on its rows
  // from 1: all 25 (the default), or the 24 a window of 24 rows holds. A
  // change repaints whole.
  void set_view(int top, int rows);

  // Appends to `out` what makes the terminal show `model`, and rings the
  // model's pending bells. Sends nothing when nothing changed. `cursor_row_first`:
  // the changes on the cursor's row go ahead of the others (a typed key's
  // echo is there, and on a slow line shows before the rest comes).
  void render(ScreenModel& model, std::string& out, bool cursor_row_first = false);

  // Appends the top-left `columns` x `rows` of the model to a cleared
  // terminal, each row without its trailing black blanks; leaves the cursor
  // after the last cell sent and the attributes reset. For a window too small
  // for the whole screen. The next render repaints whole.
  void render_clipped(const ScreenModel& model, int columns, int rows, std::string& out);

  // The bytes that put the terminal's modes back: autowrap on, colours,
  // palette and cursor as the terminal's defaults. Contents and cursor place
  // stay.
  std::string restore_sequence() const;
  // The bytes sent before the first frame and again after a suspend.
  std::string setup_sequence() const;

 private:
  // What a BBS terminal's reset draws in: light grey on black.
  static constexpr std::uint8_t RESET_ATTRIBUTE = 0x07;

  void send_attribute(std::uint8_t attribute, std::string& out);
  bool sgr_change(int from, std::uint8_t to, bool fg_default, std::string& params, bool& fg_sent) const;
  void send_colour(int colour, bool background, std::string& out) const;
  // Whether `cell` shows right in the colours the terminal draws in now.
  bool draws_as_is(const Cell& cell) const;
  // The frame's steps: a cleared terminal, the cursor hidden while much
  // changes, the cells that changed, the cursor where the model has it.
  void start_repaint(std::string& out);
  bool hide_cursor_for_many_rows(const ScreenModel& model, bool compare, std::string& out);
  void draw_changed_cells(const ScreenModel& model, bool compare, std::string& out);
  void draw_changed_row(const ScreenModel& model, bool compare, int row, std::string& out);
  void place_cursor(const ScreenModel& model, bool hid_cursor, std::string& out);
  // Whether the terminal's row (`compare`: as last sent) already shows the
  // model's row, or its cell.
  bool row_unchanged(const ScreenModel& model, int row, bool compare) const;
  bool cell_changed(const ScreenModel& model, int column, int row, bool compare) const;
  // The shortest sequence that moves the terminal's cursor to the cell.
  std::string cursor_move(int column, int screen_row) const;
  // The terminal's cursor to a cell of the model's `row`; moves only.
  void move_cursor(int column, int row, std::string& out);
  // Along the cursor's row, the cells up to `column` written again when that
  // is shorter than moving there (they show what they showed): true if so.
  bool rewrite_up_to(const ScreenModel& model, int column, int row, std::string& out);
  // The cursor to a cell, whichever of the two is shorter.
  void go_to(const ScreenModel& model, int column, int row, std::string& out);
  int last_view_row() const { return view_top_ + view_rows_ - 1; }
  void send_glyph(std::uint8_t code, int next_column, std::string& out) const;
  void fill_bottom_right(const ScreenModel& model, int row, std::string& out);
  // The terminal's row showing the model's `row`.
  int shown_row(int row) const { return row - view_top_ + 1; }

  TerminalTraits traits_;
  bool valid_ = false;
  int view_top_ = 1;
  int view_rows_ = SCREEN_ROWS;
  std::array<Cell, SCREEN_CELLS> shown_{};
  int shown_column_ = 0;  // where the terminal's cursor stands; 0: not known
  int shown_row_ = 0;
  bool shown_cursor_visible_ = false;
  bool shape_sent_ = false;
  bool cursor_known_ = false;
  int sgr_attribute_ = -1;  // attribute the terminal draws in now; -1 unknown
  bool fg_default_ = false;  // its foreground is a BBS terminal's default one
};
