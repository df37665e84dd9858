#include "console/presenter.h"

#include <string_view>

namespace {

// The last row worth leaving on the screen: the last with anything but
// black blanks, or the one above the cursor when that is lower.
int last_used_row(const ScreenModel& m) {
  int last = m.row - 1;
  for (int row = SCREEN_ROWS; row > last; --row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
      if (!blank_on_black(m.at(column, row))) return row;
  return last;
}

}  // namespace

void Presenter::set_size(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  invalidate();
}

void Presenter::invalidate() {
  notice_shown_ = false;
  renderer_.invalidate();
}

void Presenter::append_notice(std::string& out) const {
  const std::string text = "ZARVFORM needs a terminal of at least " + std::to_string(SCREEN_COLUMNS) + "x" +
                           std::to_string(VIEW_ROWS) + " (this one is " + std::to_string(columns_) + "x" +
                           std::to_string(rows_) + ").";
  out += CLEAR_SCREEN;
  // Broken at blanks to the window's width (a word longer than a line is
  // broken where the line ends), as many lines as the window has.
  std::string_view rest = text;
  const std::size_t width = columns_ > 0 ? static_cast<std::size_t>(columns_) : 1;
  for (int row = 1; row <= rows_ && !rest.empty(); ++row) {
    std::size_t take = rest.size();
    if (take > width) {
      const std::size_t blank = rest.rfind(' ', width);
      take = blank != std::string_view::npos && blank > 0 ? blank : width;
    }
    append_cursor_position(out, 1, row);
    out += rest.substr(0, take);
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
}

void Presenter::place_view(const ScreenModel& model) {
  if (rows_ >= SCREEN_ROWS)
    renderer_.set_view(1, SCREEN_ROWS);
  else
    renderer_.set_view(model.row == SCREEN_ROWS ? 2 : 1, VIEW_ROWS);
}

void Presenter::present(ScreenModel& model, std::string& out, bool cursor_row_first) {
  if (last_shown_) return;
  if (!too_small()) {
    place_view(model);
    renderer_.render(model, out, cursor_row_first);
    return;
  }
  // The program goes on with its model; the terminal asks for room and is
  // repainted whole once it has it.
  model.pending_bells = 0;
  if (notice_shown_) return;
  append_notice(out);
  notice_shown_ = true;
}

void Presenter::present_last(ScreenModel& model, std::string& out) {
  if (last_shown_) return;
  if (!too_small()) {
    place_view(model);
    renderer_.render(model, out);
  } else {
    model.pending_bells = 0;
    const int rows = last_used_row(model) < rows_ ? last_used_row(model) : rows_;
    renderer_.render_clipped(model, columns_, rows, out);
    if (rows < rows_) {
      append_cursor_position(out, 1, rows + 1);
    } else {
      append_cursor_position(out, 1, rows_);
      out += "\r\n";  // the bottom row is taken: make a free one
    }
  }
  last_shown_ = true;
}
