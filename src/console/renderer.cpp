#include "console/renderer.h"

#include <cstring>

#include "console/cp437.h"

TerminalTraits traits_from_environment(const char* term, const char* colorterm) {
  TerminalTraits t;
  const bool linux_console = term && std::strcmp(term, "linux") == 0;
  if (linux_console) {
    t.colour_mode = ColourMode::LinuxConsole;
    t.cursor_shapes = false;
  } else if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    t.colour_mode = ColourMode::TrueColour;
  }
  return t;
}

namespace {

// DOS colour order (blue first) to ANSI's (red first).
constexpr int ANSI_ORDER[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_rgb(std::string& out, std::uint32_t rgb) {
  append_number(out, (rgb >> 16) & 0xFF);
  out += ';';
  append_number(out, (rgb >> 8) & 0xFF);
  out += ';';
  append_number(out, rgb & 0xFF);
}

void move_to(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

}  // namespace

void Renderer::send_attribute(std::uint8_t attribute, std::string& out) {
  if (sgr_attribute_ == attribute) return;
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  const int old = sgr_attribute_;
  const bool fg_changed = old < 0 || (old & 0x0F) != fg;
  const bool bg_changed = old < 0 || ((old >> 4) & 0x07) != bg;
  const bool blink_changed = old < 0 || ((old & 0x80) != 0) != blink;

  out += "\x1b[";
  bool first = true;
  const auto sep = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (old < 0) {
    out += '0';
    first = false;
  }
  if (fg_changed) {
    sep();
    switch (traits_.colour_mode) {
      case ColourMode::TrueColour:
        out += "38;2;";
        append_rgb(out, VGA_PALETTE[fg]);
        break;
      case ColourMode::Ansi16:
        append_number(out, (fg < 8 ? 30 : 90) + ANSI_ORDER[fg & 7]);
        break;
      case ColourMode::LinuxConsole:
        out += fg < 8 ? "22;" : "1;";
        append_number(out, 30 + ANSI_ORDER[fg & 7]);
        break;
    }
  }
  if (bg_changed) {
    sep();
    if (traits_.colour_mode == ColourMode::TrueColour) {
      out += "48;2;";
      append_rgb(out, VGA_PALETTE[bg]);
    } else {
      append_number(out, 40 + ANSI_ORDER[bg]);
    }
  }
  if (blink_changed && (old >= 0 || blink)) {
    sep();
    out += blink ? "5" : "25";
  }
  out += 'm';
  sgr_attribute_ = attribute;
}

std::string Renderer::setup_sequence() const {
  // No autowrap: the bottom-right cell can be written without scrolling.
  return "\x1b[?7l";
}

std::string Renderer::restore_sequence() const {
  std::string out = "\x1b[0m\x1b[?7h";
  if (traits_.cursor_shapes) out += "\x1b[0 q";
  out += "\x1b[?25h";
  return out;
}

void Renderer::render(ScreenModel& model, std::string& out) {
  const bool want_visible = model.cursor_visible();

  if (!valid_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    sgr_attribute_ = -1;
    shown_column_ = shown_row_ = 0;
    shape_sent_ = false;
    cursor_known_ = false;
  }

  bool hid_cursor = false;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    int column = 1;
    while (column <= SCREEN_COLUMNS) {
      if (valid_ && model.at(column, row) == shown_[(row - 1) * SCREEN_COLUMNS + column - 1]) {
        ++column;
        continue;
      }
      if (!hid_cursor && valid_ && shown_cursor_visible_) {
        out += "\x1b[?25l";  // no cursor flying over the cells while they change
        hid_cursor = true;
      }
      move_to(out, column, row);
      // One run of changed cells.
      while (column <= SCREEN_COLUMNS) {
        Cell& shown = shown_[(row - 1) * SCREEN_COLUMNS + column - 1];
        const Cell& cell = model.at(column, row);
        if (valid_ && cell == shown) break;
        send_attribute(cell.attribute, out);
        const char32_t glyph = cp437_to_unicode(cell.character);
        append_utf8(out, glyph);
        shown = cell;
        ++column;
        // A terminal may draw a non-ASCII glyph two cells wide: place the
        // next cell by its column rather than trust the advance.
        if (glyph >= 0x80 && column <= SCREEN_COLUMNS) {
          out += "\x1b[";
          append_number(out, column);
          out += 'G';
        }
      }
      shown_column_ = 0;  // the terminal's cursor moved
    }
  }
  valid_ = true;

  for (; model.pending_bells > 0; --model.pending_bells) out += '\a';

  if (shown_column_ != model.column || shown_row_ != model.row) {
    move_to(out, model.column, model.row);
    shown_column_ = model.column;
    shown_row_ = model.row;
  }
  if (want_visible && traits_.cursor_shapes && !shape_sent_) {
    out += "\x1b[3 q";  // blinking underline, the PC's text cursor
    shape_sent_ = true;
  }
  const bool terminal_visible = hid_cursor ? false : shown_cursor_visible_;
  if (!cursor_known_ || want_visible != terminal_visible)
    out += want_visible ? "\x1b[?25h" : "\x1b[?25l";
  shown_cursor_visible_ = want_visible;
  cursor_known_ = true;
}
