#include "console/renderer.h"

#include <cctype>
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

void move_to(std::string& out, int column, int row) {
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
}

// Codes a PC terminal acts on rather than shows; each goes as the nearest
// glyph it can show.
std::uint8_t showable_cp437(std::uint8_t code) {
  switch (code) {
    case 0x00: return ' ';
    case 0x07: return 0xF9;  // • as ∙
    case 0x08: return 0xDB;  // ◘ as █
    case 0x09: return 'o';   // ○
    case 0x0A: return 0xDB;  // ◙ as █
    case 0x0C: return 0x0B;  // ♀ as ♂
    case 0x0D: return 0x0E;  // ♪ as ♫
    case 0x1B: return '<';   // ←
    case 0x7F: return 0x1E;  // ⌂ as ▲
    default: return code;
  }
}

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
  move_to(out, SCREEN_COLUMNS - 1, shown_row(row));
  send_attribute(last.attribute, out);
  send_glyph(last.character, SCREEN_COLUMNS, out);
  move_to(out, SCREEN_COLUMNS - 1, shown_row(row));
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
  const int last_row = view_top_ + view_rows_ - 1;
  for (int row = view_top_; row <= last_row; ++row) {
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
      move_to(out, column, shown_row(row));
      // One run of changed cells.
      while (column <= SCREEN_COLUMNS) {
        Cell& shown = shown_[(row - 1) * SCREEN_COLUMNS + column - 1];
        const Cell& cell = model.at(column, row);
        if (valid_ && cell == shown) break;
        if (traits_.ansi_bbs && row == last_row && column == SCREEN_COLUMNS) {
          fill_bottom_right(model, row, out);
          shown = cell;
          shown_[(row - 1) * SCREEN_COLUMNS + SCREEN_COLUMNS - 2] = model.at(SCREEN_COLUMNS - 1, row);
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
    move_to(out, model.column, shown_row(model.row));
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
