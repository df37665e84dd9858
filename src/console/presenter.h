// What every backend shows its terminal, whatever carries the bytes (the
// controlling terminal, a socket): the renderer's frames while the window
// holds 80x25; in a window of 24 rows (PuTTY's and xterm's default) a view
// of 24 of the 25 rows, the top ones unless the cursor is on the bottom row
// (the conditions screen's prompt is there), so the cursor and the prompt
// slot are always in it; a notice asking for room in a smaller window; and
// on the way out the last screen, clipped to a window too small for it.
// Makes bytes; does no I/O.
#pragma once

#include <string>

#include "console/renderer.h"
#include "console/screen_model.h"

class Presenter {
 public:
  explicit Presenter(TerminalTraits traits) : renderer_(traits) {}

  const TerminalTraits& traits() const { return renderer_.traits(); }

  // The window's size, when first known and at each change; the next
  // present repaints whole.
  void set_size(int columns, int rows);
  // The terminal's contents are lost (after a suspend): the next present
  // repaints whole.
  void invalidate();
  bool too_small() const { return columns_ < SCREEN_COLUMNS || rows_ < VIEW_ROWS; }

  // The fewest rows that show the form: all but one of the screen's.
  static constexpr int VIEW_ROWS = SCREEN_ROWS - 1;

  // Appends what shows `model`, or the notice while the window is too
  // small; the model's bells are rung (or, behind the notice, dropped).
  // `cursor_row_first`: see Renderer::render.
  void present(ScreenModel& model, std::string& out, bool cursor_row_first = false);

  // Appends the screen as the program leaves it. In a window too small for
  // it, what fits of the model, and the cursor at the start of a line below
  // the text, where the shell goes on. Once only; later calls add nothing.
  void present_last(ScreenModel& model, std::string& out);

  // Before the first frame and after each suspend; on every way out.
  std::string setup_sequence() const { return renderer_.setup_sequence(); }
  std::string restore_sequence() const { return renderer_.restore_sequence(); }

 private:
  void append_notice(std::string& out) const;
  // Places the renderer's view for the model's cursor.
  void place_view(const ScreenModel& model);

  Renderer renderer_;
  int columns_ = SCREEN_COLUMNS;
  int rows_ = SCREEN_ROWS;
  bool notice_shown_ = false;
  bool last_shown_ = false;
};
