#include "console/renderer.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/cp437.h"

namespace {

bool is(const char* value, std::string_view wanted) { return value && wanted == value; }
bool starts_with(const char* value, std::string_view prefix) { return value && std::string_view(value).starts_with(prefix); }
bool ends_with(const char* value, std::string_view suffix) { return value && std::string_view(value).ends_with(suffix); }
bool contains(const char* value, std::string_view part) {
  return value && std::string_view(value).find(part) != std::string_view::npos;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// ColourMode named by ZARVFORM_COLORS, in any case; false for anything else,
// which leaves the choice to the guess.
bool chosen_mode(const char* value, ColourMode& mode) {
  if (!value) return false;
  const std::string_view v = value;
  if (same_letters(v, "24bit") || same_letters(v, "truecolor") || same_letters(v, "direct")) mode = ColourMode::TrueColour;
  else if (v == "256") mode = ColourMode::Xterm256;
  else if (v == "16") mode = ColourMode::Ansi16;
  else return false;
  return true;
}

}  // namespace

TerminalEnvironment terminal_environment() {
  return {std::getenv("TERM"),          std::getenv("COLORTERM"), std::getenv("STY"),
          std::getenv("TMUX"),          std::getenv("ZARVFORM_COLORS"), std::getenv("XTERM_VERSION"),
          std::getenv("MLTERM")};
}

std::string colour_choice_complaint(const char* zarvform_colors) {
  ColourMode mode;
  if (!zarvform_colors || !*zarvform_colors || chosen_mode(zarvform_colors, mode)) return {};
  return "ZARVFORM: ZARVFORM_COLORS=\"" + std::string(zarvform_colors) +
         "\" is none of 24bit (or truecolor, direct), 256, 16; the colours were chosen from the terminal\n";
}

TerminalTraits traits_from_environment(const TerminalEnvironment& env) {
  TerminalTraits t;
  // GNU screen 4 passes no 24-bit colour on, whatever the outer terminal
  // announced; tmux calls itself screen too, but says so in TMUX.
  const bool gnu_screen = env.sty || (starts_with(env.term, "screen") && !env.tmux);
  const bool multiplexer = gnu_screen || env.tmux;
  // Debian's xterm announces only TERM=xterm, yet draws 24-bit colour
  // exactly; mlterm draws it only roughly (VGA blue as 0,0,175) but sets its
  // 16 palette entries exactly. Their own variables say who they are while
  // TERM is still theirs (not a terminal started from inside them).
  const bool xterm_itself = !multiplexer && env.xterm_version && starts_with(env.term, "xterm");
  const bool mlterm_itself =
      !multiplexer && env.mlterm && (starts_with(env.term, "xterm") || starts_with(env.term, "mlterm"));
  const bool says_24bit =
      is(env.colorterm, "truecolor") || is(env.colorterm, "24bit") || ends_with(env.term, "-direct") || xterm_itself;
  if (says_24bit && !gnu_screen) t.colour_mode = ColourMode::TrueColour;
  else if (contains(env.term, "256color") && !mlterm_itself) t.colour_mode = ColourMode::Xterm256;
  else t.colour_mode = ColourMode::Ansi16;
  chosen_mode(env.zarvform_colors, t.colour_mode);

  if (is(env.term, "linux")) {
    t.cursor_shapes = false;
    t.linux_palette = true;
    // Its bright colours are bold ones.
    if (t.colour_mode == ColourMode::Ansi16) t.colour_mode = ColourMode::Ansi16Bold;
  } else if (t.colour_mode == ColourMode::Ansi16 && (starts_with(env.term, "xterm") || starts_with(env.term, "mlterm")) &&
             !multiplexer) {
    // xterm and its kin (also over ssh, where TERM is all that tells) take
    // OSC 4; screen and tmux would keep it for their own palette.
    t.osc_palette = true;
  }
  return t;
}

namespace {

// The nearest entry of the cube and grey ramp, as xterm paints them.
constexpr int nearest_xterm256(std::uint32_t rgb) {
  const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  int best = 16;
  long best_distance = -1;
  for (int index = 16; index < 256; ++index) {
    const std::uint32_t entry = xterm256_rgb(index);
    long distance = 0;
    for (int shift : {16, 8, 0}) {
      const long d = channel(rgb, shift) - channel(entry, shift);
      distance += d * d;
    }
    if (best_distance < 0 || distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

constexpr bool xterm_table_is_nearest() {
  for (std::size_t i = 0; i < VGA_PALETTE.size(); ++i)
    if (VGA_XTERM256[i] != nearest_xterm256(VGA_PALETTE[i])) return false;
  return true;
}
static_assert(xterm256_rgb(16) == 0x000000 && xterm256_rgb(130) == 0xAF5F00 && xterm256_rgb(231) == 0xFFFFFF &&
              xterm256_rgb(232) == 0x080808 && xterm256_rgb(255) == 0xEEEEEE);
static_assert(xterm_table_is_nearest());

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

// The glyph each control code shows on the PC goes to a CP437 terminal as
// another code: a BBS terminal acts on some of them (TAB moves the cursor,
// VT and LF move it down, FF clears SyncTERM's screen, SO switches PuTTY's
// character set, Esc starts a sequence), and which it shows depends on the
// terminal. Each goes as the nearest look-alike of the glyphs every CP437
// terminal shows, 0x20-0x7E and 0xA0-0xFF. The model, and the .DIS, keep
// the code itself.
constexpr std::uint8_t CONTROL_LOOK_ALIKE[32] = {
    ' ',   // 0x00 blank
    0xE9,  // 0x01 ☺ as Θ
    0xFE,  // 0x02 ☻ as ■
    'v',   // 0x03 ♥
    0xFE,  // 0x04 ♦ as ■
    '&',   // 0x05 ♣
    '^',   // 0x06 ♠
    0xF9,  // 0x07 • as ∙
    0xDB,  // 0x08 ◘ as █
    'o',   // 0x09 ○
    0xDB,  // 0x0A ◙ as █
    0xE5,  // 0x0B ♂ as σ
    0xEA,  // 0x0C ♀ as Ω
    'd',   // 0x0D ♪
    0xE3,  // 0x0E ♫ as π
    '*',   // 0x0F ☼
    '>',   // 0x10 ►
    '<',   // 0x11 ◄
    '|',   // 0x12 ↕
    '!',   // 0x13 ‼
    'P',   // 0x14 ¶
    'S',   // 0x15 §
    0xDC,  // 0x16 ▬ as ▄
    '|',   // 0x17 ↨
    '^',   // 0x18 ↑
    'v',   // 0x19 ↓
    '>',   // 0x1A →
    '<',   // 0x1B ←
    0xC0,  // 0x1C ∟ as └
    '-',   // 0x1D ↔
    '^',   // 0x1E ▲
    'v',   // 0x1F ▼
};
constexpr std::uint8_t DEL_LOOK_ALIKE = 0xEF;  // 0x7F ⌂ as ∩

constexpr std::uint8_t showable_cp437(std::uint8_t code) {
  if (code < 0x20) return CONTROL_LOOK_ALIKE[code];
  return code == 0x7F ? DEL_LOOK_ALIKE : code;
}

constexpr bool look_alikes_are_shown() {
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t sent = showable_cp437(static_cast<std::uint8_t>(code));
    if (sent < 0x20 || (sent >= 0x7F && sent < 0xA0 && sent != code)) return false;
  }
  return true;
}
static_assert(look_alikes_are_shown());

}  // namespace

void append_cursor_position(std::string& out, int column, int row) {
  out += "\x1b[";
  if (row != 1 || column != 1) append_number(out, row);
  if (column != 1) {
    out += ';';
    append_number(out, column);
  }
  out += 'H';
}

void Renderer::send_colour(int colour, bool background, std::string& out) const {
  switch (traits_.colour_mode) {
    case ColourMode::TrueColour:
      out += background ? "48;2;" : "38;2;";
      append_rgb(out, VGA_PALETTE[colour]);
      break;
    case ColourMode::Xterm256:
      out += background ? "48;5;" : "38;5;";
      append_number(out, VGA_XTERM256[colour]);
      break;
    case ColourMode::Ansi16:
      append_number(out, (background ? 40 : colour < 8 ? 30 : 90) + ANSI_ORDER[colour & 7]);
      break;
    case ColourMode::Ansi16Bold:
      // The bright half is bold's (see sgr_change).
      append_number(out, (background ? 40 : 30) + ANSI_ORDER[colour & 7]);
      break;
  }
}

// The SGR parameters that take the terminal from attribute `from` (-1: just
// reset, colours unknown) to `to`; false when only a reset can. A BBS
// terminal's reset foreground is its default colour, which bold need not
// brighten: `fg_default` when the foreground is that, `fg_sent` set when a
// foreground goes.
bool Renderer::sgr_change(int from, std::uint8_t to, bool fg_default, std::string& params, bool& fg_sent) const {
  const bool reset = from < 0;
  fg_sent = false;
  const int fg = to & 0x0F, old_fg = from & 0x0F;
  const int bg = (to >> 4) & 0x07, old_bg = (from >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0, old_blink = !reset && (from & 0x80) != 0;
  const auto next = [&] {
    if (!params.empty()) params += ';';
  };
  if (traits_.colour_mode == ColourMode::Ansi16Bold) {
    const bool bold = fg >= 8, old_bold = !reset && old_fg >= 8;
    if (bold != old_bold) {
      // A BBS terminal knows no 22: only a reset takes bold away.
      if (!bold && traits_.ansi_bbs) return false;
      next();
      params += bold ? "1" : "22";
    }
    // Bold's end goes with the colour again: emulators that paint bold as
    // bright may have taken the bright colour for good.
    if (reset || (fg & 7) != (old_fg & 7) || (bold && fg_default) || (old_bold && !bold)) {
      next();
      send_colour(fg, false, params);
      fg_sent = true;
    }
  } else if (reset || fg != old_fg) {
    next();
    send_colour(fg, false, params);
    fg_sent = true;
  }
  if (reset || bg != old_bg) {
    next();
    send_colour(bg, true, params);
  }
  if (blink != old_blink) {
    if (!blink && traits_.ansi_bbs) return false;  // nor 25
    next();
    params += blink ? "5" : "25";
  }
  return true;
}

void Renderer::send_attribute(std::uint8_t attribute, std::string& out) {
  if (sgr_attribute_ == attribute) return;
  // The shorter of the change from the colours the terminal draws in now
  // and a reset followed by what differs from the reset's. A BBS terminal's
  // reset is light grey on black; any other's, its user's choice.
  std::string change, from_reset;
  bool change_sends_fg = false, reset_sends_fg = false;
  const bool changes =
      sgr_attribute_ >= 0 && sgr_change(sgr_attribute_, attribute, fg_default_, change, change_sends_fg);
  sgr_change(traits_.ansi_bbs ? RESET_ATTRIBUTE : -1, attribute, traits_.ansi_bbs, from_reset, reset_sends_fg);
  out += "\x1b[";
  if (changes && change.size() <= from_reset.size() + 1) {
    out += change;
    fg_default_ = fg_default_ && !change_sends_fg;
  } else {
    out += '0';
    if (!from_reset.empty()) out += ';' + from_reset;
    fg_default_ = traits_.ansi_bbs && !reset_sends_fg;
  }
  out += 'm';
  sgr_attribute_ = attribute;
}

void Renderer::send_glyph(std::uint8_t code, int next_column, std::string& out) const {
  if (traits_.encoding == OutputEncoding::Cp437) {
    out += static_cast<char>(showable_cp437(code));
    return;
  }
  const char32_t glyph = cp437_to_unicode(code);
  append_utf8(out, glyph);
  // A terminal may draw a non-ASCII glyph two cells wide: place the next
  // cell by its column rather than trust the advance.
  if (glyph >= 0x80 && next_column <= SCREEN_COLUMNS) {
    out += "\x1b[";
    append_number(out, next_column);
    out += 'G';
  }
}

std::string Renderer::setup_sequence() const {
  // No autowrap: the bottom-right cell can be written without scrolling.
  std::string out = "\x1b[?7l";
  static constexpr char HEX[] = "0123456789abcdef";
  const auto vga = [](int n) { return VGA_PALETTE[ANSI_ORDER[n & 7] + (n & 8)]; };
  if (traits_.linux_palette) {
    for (int n = 0; n < 16; ++n) {
      const std::uint32_t rgb = vga(n);
      out += "\x1b]P";
      out += HEX[n];
      for (int shift = 20; shift >= 0; shift -= 4) out += HEX[(rgb >> shift) & 0xF];
    }
  }
  if (traits_.osc_palette) {
    out += "\x1b]4";
    for (int n = 0; n < 16; ++n) {
      const std::uint32_t rgb = vga(n);
      out += ';';
      append_number(out, n);
      out += ";rgb:";
      for (int shift : {16, 8, 0}) {
        out += HEX[(rgb >> (shift + 4)) & 0xF];
        out += HEX[(rgb >> shift) & 0xF];
        if (shift) out += '/';
      }
    }
    out += "\x1b\\";
  }
  return out;
}

std::string Renderer::restore_sequence() const {
  std::string out = "\x1b[0m\x1b[?7h";
  if (traits_.cursor_shapes) out += "\x1b[0 q";
  out += "\x1b[?25h";
  if (traits_.linux_palette) out += "\x1b]R";
  // Each entry named: mlterm ignores OSC 104 without them.
  if (traits_.osc_palette) out += "\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\";
  return out;
}

void Renderer::set_view(int top, int rows) {
  if (top == view_top_ && rows == view_rows_) return;
  view_top_ = top;
  view_rows_ = rows;
  invalidate();
}

// The last cell written where it can't wrap: into the cell before it, then
// moved over by inserting a blank in front, which is then written too.
void Renderer::fill_bottom_right(const ScreenModel& model, int row, std::string& out) {
  const Cell& last = model.at(SCREEN_COLUMNS, row);
  const Cell& before = model.at(SCREEN_COLUMNS - 1, row);
  go_to(model, SCREEN_COLUMNS - 1, row, out);
  send_attribute(last.attribute, out);
  send_glyph(last.character, SCREEN_COLUMNS, out);
  append_cursor_position(out, SCREEN_COLUMNS - 1, shown_row(row));
  out += "\x1b[@";
  send_attribute(before.attribute, out);
  send_glyph(before.character, SCREEN_COLUMNS, out);
  shown_column_ = 0;  // some BBS terminals wrap there after all
}

namespace {

bool looks_same(const Cell& a, const Cell& b) { return a == b || (blank_on_black(a) && blank_on_black(b)); }

void append_relative(std::string& out, int distance, char forward, char back) {
  if (distance == 0) return;
  out += "\x1b[";
  const int n = distance < 0 ? -distance : distance;
  if (n != 1) append_number(out, n);
  out += distance > 0 ? forward : back;
}

}  // namespace

bool Renderer::draws_as_is(const Cell& cell) const {
  return cell.attribute == sgr_attribute_ ||
         (blank_on_black(cell) && sgr_attribute_ >= 0 && (sgr_attribute_ & 0x70) == 0);
}

std::string Renderer::cursor_move(int column, int screen_row) const {
  std::string best;
  append_cursor_position(best, column, screen_row);
  if (shown_column_ > 0) {
    std::string relative;
    append_relative(relative, screen_row - shown_row_, 'B', 'A');
    append_relative(relative, column - shown_column_, 'C', 'D');
    if (relative.size() < best.size()) best = relative;
  }
  return best;
}

// `row` is the model's; the terminal's cursor is kept in the rows of the view.
void Renderer::move_cursor(int column, int row, std::string& out) {
  const int screen_row = shown_row(row);
  if (shown_column_ == column && shown_row_ == screen_row) return;
  out += cursor_move(column, screen_row);
  shown_column_ = column;
  shown_row_ = screen_row;
}

bool Renderer::rewrite_up_to(const ScreenModel& model, int column, int row, std::string& out) {
  const int screen_row = shown_row(row);
  if (shown_column_ <= 0 || screen_row != shown_row_ || column <= shown_column_) return false;
  const std::size_t move = cursor_move(column, screen_row).size();
  if (static_cast<std::size_t>(column - shown_column_) >= move) return false;
  std::string again;
  for (int c = shown_column_; c < column; ++c) {
    const Cell& cell = model.at(c, row);
    const char32_t glyph = cp437_to_unicode(cell.character);
    if (!draws_as_is(cell) || (traits_.encoding == OutputEncoding::Utf8 && glyph >= 0x80)) return false;
    send_glyph(cell.character, c + 1, again);
  }
  out += again;
  for (int c = shown_column_; c < column; ++c) shown_[(row - 1) * SCREEN_COLUMNS + c - 1] = model.at(c, row);
  shown_column_ = column;
  return true;
}

void Renderer::go_to(const ScreenModel& model, int column, int row, std::string& out) {
  if (!rewrite_up_to(model, column, row, out)) move_cursor(column, row, out);
}

bool Renderer::row_unchanged(const ScreenModel& model, int row, bool compare) const {
  const std::size_t first = static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS;
  return compare && std::equal(shown_.begin() + first, shown_.begin() + first + SCREEN_COLUMNS, model.cells.begin() + first);
}

bool Renderer::cell_changed(const ScreenModel& model, int column, int row, bool compare) const {
  return !compare || !looks_same(model.at(column, row), shown_[(row - 1) * SCREEN_COLUMNS + column - 1]);
}

void Renderer::start_repaint(std::string& out) {
  out += CLEAR_SCREEN;
  sgr_attribute_ = traits_.ansi_bbs ? RESET_ATTRIBUTE : -1;
  fg_default_ = traits_.ansi_bbs;
  shown_.fill(Cell{' ', RESET_ATTRIBUTE});
  shown_column_ = shown_row_ = 1;
  shape_sent_ = false;
  cursor_known_ = false;
}

bool Renderer::hide_cursor_for_many_rows(const ScreenModel& model, bool compare, std::string& out) {
  if (!shown_cursor_visible_) return false;
  int rows_changed = 0;
  for (int row = view_top_; row <= last_view_row() && rows_changed < 2; ++row) {
    if (row_unchanged(model, row, compare)) continue;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
      if (cell_changed(model, column, row, compare)) {
        ++rows_changed;
        break;
      }
  }
  if (rows_changed <= 1) return false;
  out += "\x1b[?25l";
  return true;
}

void Renderer::draw_changed_row(const ScreenModel& model, bool compare, int row, std::string& out) {
  if (row_unchanged(model, row, compare)) return;
  const int last_row = last_view_row();
  for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
    if (!cell_changed(model, column, row, compare)) continue;
    Cell& shown = shown_[(row - 1) * SCREEN_COLUMNS + column - 1];
    const Cell& cell = model.at(column, row);
    if (traits_.ansi_bbs && row == last_row && column == SCREEN_COLUMNS) {
      fill_bottom_right(model, row, out);
      shown = cell;
      shown_[(row - 1) * SCREEN_COLUMNS + SCREEN_COLUMNS - 2] = model.at(SCREEN_COLUMNS - 1, row);
      continue;
    }
    go_to(model, column, row, out);
    if (!draws_as_is(cell)) send_attribute(cell.attribute, out);
    send_glyph(cell.character, column + 1, out);
    shown = cell;
    // Past the last column the cursor stays or wraps, as the terminal has it.
    shown_column_ = column < SCREEN_COLUMNS ? column + 1 : 0;
  }
}

void Renderer::draw_changed_cells(const ScreenModel& model, bool compare, std::string& out) {
  for (int row = view_top_; row <= last_view_row(); ++row) draw_changed_row(model, compare, row, out);
}

void Renderer::place_cursor(const ScreenModel& model, bool hid_cursor, std::string& out) {
  const bool want_visible = model.cursor_visible();
  go_to(model, model.column, model.row, out);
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

void Renderer::render(ScreenModel& model, std::string& out, bool cursor_row_first) {
  // What the terminal shows before this frame: after a clear, a BBS
  // terminal's cells are blanks on black in its reset colours (which no one
  // else's need be); otherwise what was sent.
  const bool repaint = !valid_;
  const bool compare = valid_ || traits_.ansi_bbs;
  if (repaint) start_repaint(out);
  // The cursor's row first, where the cursor stands: it needs no hiding.
  if (cursor_row_first && !repaint && model.row >= view_top_ && model.row <= last_view_row())
    draw_changed_row(model, compare, model.row, out);
  // No cursor flying over the screen while much of it changes; a frame that
  // changes one row (a prompt's, a field's) goes without hiding it.
  const bool hid_cursor = !repaint && hide_cursor_for_many_rows(model, compare, out);
  draw_changed_cells(model, compare, out);
  valid_ = true;
  for (; model.pending_bells > 0; --model.pending_bells) out += '\a';
  place_cursor(model, hid_cursor, out);
}

void Renderer::render_clipped(const ScreenModel& model, int columns, int rows, std::string& out) {
  out += CLEAR_SCREEN;
  sgr_attribute_ = -1;
  const int last_column = columns < SCREEN_COLUMNS ? columns : SCREEN_COLUMNS;
  const int last_row = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
  for (int row = 1; row <= last_row; ++row) {
    int end = last_column;
    while (end >= 1 && blank_on_black(model.at(end, row))) --end;
    if (end < 1) continue;
    append_cursor_position(out, 1, row);
    for (int column = 1; column <= end; ++column) {
      send_attribute(model.at(column, row).attribute, out);
      send_glyph(model.at(column, row).character, column + 1 <= end ? column + 1 : SCREEN_COLUMNS + 1, out);
    }
  }
  out += "\x1b[0m";
  sgr_attribute_ = -1;
  valid_ = false;
}
