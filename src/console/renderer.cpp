#include "console/renderer.h"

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

// ColourMode named by ZARVFORM_COLORS; false for anything else, which leaves
// the choice to the guess.
bool chosen_mode(const char* value, ColourMode& mode) {
  if (is(value, "24bit")) mode = ColourMode::TrueColour;
  else if (is(value, "256")) mode = ColourMode::Xterm256;
  else if (is(value, "16")) mode = ColourMode::Ansi16;
  else return false;
  return true;
}

}  // namespace

TerminalEnvironment terminal_environment() {
  return {std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("STY"), std::getenv("TMUX"),
          std::getenv("ZARVFORM_COLORS")};
}

TerminalTraits traits_from_environment(const TerminalEnvironment& env) {
  TerminalTraits t;
  // GNU screen 4 passes no 24-bit colour on, whatever the outer terminal
  // announced; tmux calls itself screen too, but says so in TMUX.
  const bool gnu_screen = env.sty || (starts_with(env.term, "screen") && !env.tmux);
  const bool says_24bit = is(env.colorterm, "truecolor") || is(env.colorterm, "24bit") || ends_with(env.term, "-direct");
  if (says_24bit && !gnu_screen) t.colour_mode = ColourMode::TrueColour;
  else if (contains(env.term, "256color")) t.colour_mode = ColourMode::Xterm256;
  else t.colour_mode = ColourMode::Ansi16;
  chosen_mode(env.zarvform_colors, t.colour_mode);

  if (is(env.term, "linux")) {
    t.cursor_shapes = false;
    t.linux_palette = true;
    // Its bright colours are bold ones.
    if (t.colour_mode == ColourMode::Ansi16) t.colour_mode = ColourMode::Ansi16Bold;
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

void move_to(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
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
      // A BBS terminal's bold was switched off by a reset before (see
      // send_attribute).
      if (!background && colour >= 8) out += "1;";
      if (!background && colour < 8 && !traits_.ansi_bbs) out += "22;";
      append_number(out, (background ? 40 : 30) + ANSI_ORDER[colour & 7]);
      break;
  }
}

void Renderer::send_attribute(std::uint8_t attribute, std::string& out) {
  if (sgr_attribute_ == attribute) return;
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  int old = sgr_attribute_;
  // Without 22 and 25, only a reset takes bold or blink away.
  if (traits_.ansi_bbs && old >= 0 && (((old & 0x08) && fg < 8) || ((old & 0x80) && !blink))) old = -1;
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
    send_colour(fg, false, out);
  }
  if (bg_changed) {
    sep();
    send_colour(bg, true, out);
  }
  if (blink_changed && (old >= 0 || blink)) {
    sep();
    out += blink ? "5" : "25";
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
  if (traits_.linux_palette) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (int n = 0; n < 16; ++n) {
      const std::uint32_t rgb = VGA_PALETTE[ANSI_ORDER[n & 7] + (n & 8)];
      out += "\x1b]P";
      out += HEX[n];
      for (int shift = 20; shift >= 0; shift -= 4) out += HEX[(rgb >> shift) & 0xF];
    }
  }
  return out;
}

std::string Renderer::restore_sequence() const {
  std::string out = "\x1b[0m\x1b[?7h";
  if (traits_.cursor_shapes) out += "\x1b[0 q";
  out += "\x1b[?25h";
  if (traits_.linux_palette) out += "\x1b]R";
  return out;
}

// The last cell written where it can't wrap: into the cell before it, then
// moved over by inserting a blank in front, which is then written too.
void Renderer::fill_bottom_right(const ScreenModel& model, std::string& out) {
  const Cell& last = model.at(SCREEN_COLUMNS, SCREEN_ROWS);
  const Cell& before = model.at(SCREEN_COLUMNS - 1, SCREEN_ROWS);
  move_to(out, SCREEN_COLUMNS - 1, SCREEN_ROWS);
  send_attribute(last.attribute, out);
  send_glyph(last.character, SCREEN_COLUMNS, out);
  move_to(out, SCREEN_COLUMNS - 1, SCREEN_ROWS);
  out += "\x1b[@";
  send_attribute(before.attribute, out);
  send_glyph(before.character, SCREEN_COLUMNS, out);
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
        if (traits_.ansi_bbs && row == SCREEN_ROWS && column == SCREEN_COLUMNS) {
          fill_bottom_right(model, out);
          shown = cell;
          shown_[SCREEN_CELLS - 2] = model.at(SCREEN_COLUMNS - 1, SCREEN_ROWS);
          ++column;
          continue;
        }
        send_attribute(cell.attribute, out);
        ++column;
        send_glyph(cell.character, column, out);
        shown = cell;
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

void Renderer::render_clipped(const ScreenModel& model, int columns, int rows, std::string& out) {
  out += "\x1b[0m\x1b[H\x1b[2J";
  sgr_attribute_ = -1;
  const int last_column = columns < SCREEN_COLUMNS ? columns : SCREEN_COLUMNS;
  const int last_row = rows < SCREEN_ROWS ? rows : SCREEN_ROWS;
  for (int row = 1; row <= last_row; ++row) {
    int end = last_column;
    while (end >= 1 && model.at(end, row).character == ' ' && (model.at(end, row).attribute & 0x70) == 0) --end;
    if (end < 1) continue;
    move_to(out, 1, row);
    for (int column = 1; column <= end; ++column) {
      send_attribute(model.at(column, row).attribute, out);
      send_glyph(model.at(column, row).character, column + 1 <= end ? column + 1 : SCREEN_COLUMNS + 1, out);
    }
  }
  out += "\x1b[0m";
  sgr_attribute_ = -1;
  valid_ = false;
}
