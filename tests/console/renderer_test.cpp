// The renderer's output fed to a real terminal emulator: what the model holds
// is what the emulator shows.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/cp437.h"
#include "console/presenter.h"
#include "console/renderer.h"
#include "console/screen_model.h"
#include "support/cp437_stream.h"
#include "support/pty_terminal.h"

namespace {

class Emulator {
 public:
  // `bbs`: a BBS terminal's reset colours, light grey on black.
  explicit Emulator(bool bold_is_bright = false, int columns = 80, int rows = 25, bool bbs = false) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    set_vga_palette(vterm_obtain_state(vt_));
    if (bbs) set_bbs_default_colours(vterm_obtain_state(vt_));
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), bold_is_bright);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* u) {
      ++*static_cast<int*>(u);
      return 1;
    };
    callbacks_.settermprop = [](VTermProp p, VTermValue* v, void* u) {
      if (p == VTERM_PROP_CURSORVISIBLE) static_cast<int*>(u)[1] = v->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, state_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Colours as the model's attributes name them in `palette` (16 entries,
  // DOS order); the emulator's 256-colour entries are read as xterm paints
  // them.
  // `top`: the model's row on the emulator's first; as many as it has.
  void expect_shows(const ScreenModel& m, const std::array<std::uint32_t, 16>& palette = VGA_PALETTE, int top = 1) {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    for (int row = top; row < top + rows && row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - top, col - 1}, &c);
        const Cell& want = m.at(col, row);
        const char32_t glyph = cp437_to_unicode(want.character);
        ASSERT_EQ(static_cast<char32_t>(c.chars[0] ? c.chars[0] : U' '), glyph) << col << "," << row;
        const bool blank = glyph == U' ' && (want.attribute & 0x70) == 0;  // its foreground shows nothing
        if (!blank) {
          ASSERT_EQ(rgb(c.fg), palette[want.attribute & 15]) << "fg at " << col << "," << row;
        }
        ASSERT_EQ(rgb(c.bg), palette[(want.attribute >> 4) & 7]) << "bg at " << col << "," << row;
      }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    EXPECT_EQ(pos.col + 1, m.column);
    EXPECT_EQ(pos.row + top, m.row);
    EXPECT_EQ(cursor_visible(), m.cursor_visible());
  }
  // UTF-8 text of a row, 1-based, trailing blanks dropped.
  std::string row_text(int row) const {
    int rows = 0, columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    std::string out;
    for (int col = 0; col < columns; ++col) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c);
      append_utf8(out, c.chars[0] ? c.chars[0] : U' ');
    }
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }
  int cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
  }
  int cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
  }
  int scrolled() const { return state_[0]; }
  std::uint32_t rgb(VTermColor c) const {
    if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) return xterm256_rgb(c.indexed.idx);
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
  }
  bool cursor_visible() const { return state_[1] != 0; }

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  int state_[2] = {0, 1};
};

// Every code and every attribute somewhere, the bottom-right cell included.
ScreenModel busy_model() {
  ScreenModel m;
  for (int i = 0; i < SCREEN_CELLS; ++i)
    m.cells[i] = {static_cast<std::uint8_t>(i * 7 % 256), static_cast<std::uint8_t>((i * 13) % 128)};
  m.at(80, 25) = {219, 0x01};
  m.column = 13;
  m.row = 9;
  return m;
}

// What xterm paints for the entry the renderer picks for each VGA colour.
constexpr std::array<std::uint32_t, 16> XTERM256_SHOWS{
    0x000000, 0x0000AF, 0x00AF00, 0x00AFAF, 0xAF0000, 0xAF00AF, 0xAF5F00, 0xA8A8A8,
    0x585858, 0x5F5FFF, 0x5FFF5F, 0x5FFFFF, 0xFF5F5F, 0xFF5FFF, 0xFFFF5F, 0xFFFFFF};

struct ModeCase {
  const char* name;
  TerminalTraits traits;
  bool bold_is_bright;
  std::array<std::uint32_t, 16> palette;
};

// The emulator paints its 16 colours in the VGA palette, as the Linux
// console does once we have set it.
const ModeCase MODES[] = {
    {"24-bit", {ColourMode::TrueColour, true}, false, VGA_PALETTE},
    {"256 colours", {ColourMode::Xterm256, true}, false, XTERM256_SHOWS},
    {"16 colours", {ColourMode::Ansi16, true}, false, VGA_PALETTE},
    {"Linux console", {ColourMode::Ansi16Bold, false}, true, VGA_PALETTE},
};

TEST(Renderer, EmulatorShowsExactlyTheModelInEveryColourMode) {
  for (const ModeCase& mode : MODES) {
    SCOPED_TRACE(mode.name);
    Renderer r(mode.traits);
    Emulator emu(mode.bold_is_bright);
    ScreenModel m = busy_model();
    std::string out = r.setup_sequence();
    r.render(m, out);
    emu.feed(out);
    emu.expect_shows(m, mode.palette);
    EXPECT_EQ(emu.scrolled(), 0) << "the bottom-right cell must not scroll";

    // A second frame with a few changes, the cursor hidden.
    m.at(1, 1) = {'A', 0x4E};
    m.at(80, 25) = {'Z', 0x7F};
    m.at(40, 12) = {250, 0x08};
    m.cursor_start = 0x20;
    m.column = 80;
    m.row = 25;
    out.clear();
    r.render(m, out);
    emu.feed(out);
    emu.expect_shows(m, mode.palette);
    EXPECT_EQ(emu.scrolled(), 0);
  }
}

// Frame after frame of a few changed cells, blanks and colours among them,
// the cursor elsewhere each time: the short moves and colour changes keep
// the emulator exact in every mode.
TEST(Renderer, ShortMovesAndColourChangesKeepEveryModeExact) {
  struct Mode {
    const char* name;
    TerminalTraits traits;
    bool bold_is_bright, bbs;
    std::array<std::uint32_t, 16> palette;
  };
  const Mode modes[] = {
      {"24-bit", {ColourMode::TrueColour, true}, false, false, VGA_PALETTE},
      {"256 colours", {ColourMode::Xterm256, true}, false, false, XTERM256_SHOWS},
      {"16 colours", {ColourMode::Ansi16, true}, false, false, VGA_PALETTE},
      {"Linux console", {ColourMode::Ansi16Bold, false}, true, false, VGA_PALETTE},
      {"BBS terminal", {ColourMode::Ansi16Bold, false, OutputEncoding::Cp437, false, true}, true, true, VGA_PALETTE},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    Renderer r(mode.traits);
    Emulator emu(mode.bold_is_bright, 80, 25, mode.bbs);
    Cp437Stream stream;
    const auto feed = [&](const std::string& out) { emu.feed(mode.bbs ? stream.decode(out) : out); };
    ScreenModel m;
    std::string out = r.setup_sequence();
    r.render(m, out);
    feed(out);
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int frame = 0; frame < 300; ++frame) {
      // A few cells on one or two rows near each other, as a prompt or a field changes.
      const int row = 1 + static_cast<int>(next(25));
      for (int k = 0, changes = 1 + static_cast<int>(next(6)); k < changes; ++k) {
        const int column = 1 + static_cast<int>(next(80));
        const int at_row = next(4) == 0 ? 1 + static_cast<int>(next(25)) : row;
        std::uint8_t code = static_cast<std::uint8_t>(next(3) == 0 ? ' ' : 0x20 + next(0xDF));
        if (code == 0x7F) code = 'x';
        const std::uint8_t attribute = static_cast<std::uint8_t>(next(2) ? m.at(column, at_row).attribute : next(256));
        m.at(column, at_row) = {code, attribute};
      }
      m.column = 1 + static_cast<int>(next(80));
      m.row = next(2) ? row : 1 + static_cast<int>(next(25));
      m.cursor_start = next(8) == 0 ? 0x20 : 6;
      out.clear();
      r.render(m, out);
      feed(out);
      ASSERT_NO_FATAL_FAILURE(emu.expect_shows(m, mode.palette)) << "frame " << frame;
      ASSERT_EQ(emu.scrolled(), 0);
    }
  }
}

TEST(Renderer, UnchangedFrameSendsNothingAndAChangeSendsLittle) {
  Renderer r({ColourMode::TrueColour, true});
  ScreenModel m = busy_model();
  std::string out;
  r.render(m, out);
  out.clear();
  r.render(m, out);
  EXPECT_EQ(out, "");

  m.at(30, 10) = {'x', m.at(30, 10).attribute};
  r.render(m, out);
  EXPECT_LT(out.size(), 80u) << out;
  EXPECT_NE(out.find('x'), std::string::npos);
  // One row changed, as a field's or a prompt's: the cursor stays on, no
  // flicker.
  EXPECT_EQ(out.find("\x1b[?25l"), std::string::npos) << out;
}

// A typed key's echo is on the cursor's row: asked to, the renderer sends
// that row's changes first, before the cursor hides for the other rows'.
TEST(Renderer, TheCursorsRowCanGoAheadOfTheOthers) {
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "cursor's row first" : "rows in order");
    Renderer r({ColourMode::Ansi16, true});
    Emulator e;
    ScreenModel m;
    m.column = 13;
    m.row = 20;
    std::string out;
    r.render(m, out);
    e.feed(out);
    out.clear();
    m.at(40, 5) = {'P', 0x0F};
    m.at(40, 6) = {'P', 0x0F};
    m.at(13, 20) = {'a', 0x1E};
    m.column = 14;
    r.render(m, out, first);
    e.feed(out);
    e.expect_shows(m);
    const std::size_t echo = out.find('a'), other = out.find('P'), hide = out.find("\x1b[?25l");
    ASSERT_NE(echo, std::string::npos);
    if (first) {
      EXPECT_LT(echo, other) << out;
      EXPECT_LT(echo, hide) << out;
    } else {
      EXPECT_GT(echo, other) << out;
    }
  }
}

// A slow line carries each byte of a frame: the cursor goes to a changed
// cell by the shortest move from where it stands, relative or absolute, and
// a colour changes by the shortest of a change and a reset.
TEST(Renderer, MovesAndColourChangesAreTheShortest) {
  const struct {
    const char* what;
    int from_column, from_row, column, row;
    std::uint8_t ground, attribute;  // every cell's before, the changed one's
    const char* starts;  // the frame's start: the move, the colour, the cell
  } cases[] = {
      {"one row down", 10, 5, 10, 6, 0x07, 0x07, "\x1b[Bx"},
      {"back along the row", 40, 5, 30, 5, 0x07, 0x07, "\x1b[10Dx"},
      {"far", 10, 5, 70, 20, 0x07, 0x07, "\x1b[20;70Hx"},
      {"a new foreground", 10, 5, 10, 6, 0x07, 0x0E, "\x1b[B\x1b[93mx"},
      // Both colours change: the change is as long as after a reset, and
      // goes without the reset.
      {"both colours", 10, 5, 10, 6, 0x17, 0x70, "\x1b[B\x1b[30;47mx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Renderer r({ColourMode::Ansi16, false});
    ScreenModel m;
    m.cells.fill({' ', c.ground});
    m.column = c.from_column;
    m.row = c.from_row;
    std::string out;
    r.render(m, out);
    out.clear();
    m.at(c.column, c.row) = {'x', c.attribute};
    r.render(m, out);
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
  }
}

// The conditions screen hides the cursor; a resize repaints whole, and a
// suspend shows the cursor to the shell before the repaint on continue.
TEST(Renderer, FullRepaintHidesTheCursorAgainWhenTheModelHidesIt) {
  const struct {
    const char* name;
    bool suspended;
  } repaints[] = {{"resize", false}, {"Ctrl-Z then fg", true}};
  for (const auto& repaint : repaints) {
    SCOPED_TRACE(repaint.name);
    Renderer r({ColourMode::TrueColour, true});
    Emulator emu;
    ScreenModel m = busy_model();
    m.cursor_start = 0x20;
    std::string out = r.setup_sequence();
    r.render(m, out);
    emu.feed(out);
    ASSERT_FALSE(emu.cursor_visible());

    out = repaint.suspended ? r.restore_sequence() + r.setup_sequence() : "";
    r.invalidate();
    r.render(m, out);
    emu.feed(out);
    emu.expect_shows(m);
    EXPECT_FALSE(emu.cursor_visible());
  }
}

// Where a BBS terminal that wraps as soon as the last column is written
// (whatever autowrap is set to) would scroll: the glyphs written in the
// bottom-right cell of a terminal of `rows` rows.
int glyphs_written_bottom_right(const std::string& out, int rows = 25) {
  int column = 1, row = 1, hits = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      int p[2] = {0, 0};
      std::sscanf(out.c_str() + i + 2, "%d;%d", &p[0], &p[1]);
      if (out[i + 2] == ';') std::sscanf(out.c_str() + i + 3, "%d", &p[1]), p[0] = 0;
      const int n = p[0] > 0 ? p[0] : 1;
      switch (end < out.size() ? out[end] : 0) {
        case 'H': row = n, column = p[1] > 0 ? p[1] : 1; break;
        case 'A': row -= n; break;
        case 'B': row += n; break;
        case 'C': column += n; break;
        case 'D': column -= n; break;
        case 'G': column = n; break;
        default: break;
      }
      i = end;
      continue;
    }
    if (out[i] == '\a') continue;
    if (column == 80 && row == rows) ++hits;
    if (++column > 80) column = 1, ++row;
  }
  return hits;
}

TEST(Renderer, BbsTerminalGetsRawCp437TheDosColourCodesAndNoScroll) {
  const TerminalTraits bbs{ColourMode::Ansi16Bold, false, OutputEncoding::Cp437, false, true};
  Renderer r(bbs);
  Emulator emu(true, 80, 25, true);
  Cp437Stream stream;
  ScreenModel m = busy_model();
  // Control codes go as other glyphs; left out here.
  for (Cell& c : m.cells)
    if (c.character < 0x20 || c.character == 0x7F) c.character = 'x';
  std::string out = r.setup_sequence();
  r.render(m, out);
  std::string all = out;
  emu.feed(stream.decode(out));
  emu.expect_shows(m);
  // A bright cell, then a normal one, then the bottom-right cell alone;
  // a blinking cell, then the same colours steady (no 25 for it).
  m.at(10, 5) = {'A', 0x1E};
  m.at(11, 5) = {'B', 0x12};
  m.at(20, 5) = {'C', 0x9E};
  m.at(21, 5) = {'D', 0x1E};
  m.at(80, 25) = {'Z', 0x4F};
  m.cursor_start = 0x20;
  out.clear();
  r.render(m, out);
  all += out;
  emu.feed(stream.decode(out));
  emu.expect_shows(m);
  EXPECT_EQ(emu.scrolled(), 0);
  EXPECT_EQ(glyphs_written_bottom_right(all), 0);

  EXPECT_NE(all.find('\xDB'), std::string::npos) << "block characters go as their CP437 code";
  EXPECT_EQ(all.find("\xE2\x96"), std::string::npos) << "no UTF-8";
  for (std::size_t at = all.find("\x1b["); at != std::string::npos; at = all.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < all.size() && !(all[end] >= 0x40 && all[end] <= 0x7E)) ++end;
    if (all[end] != 'm') continue;
    std::string params = all.substr(at + 2, end - at - 2);
    for (std::size_t p = 0; p <= params.size();) {
      const std::size_t semi = std::min(params.find(';', p), params.size());
      const int n = std::atoi(params.substr(p, semi - p).c_str());
      EXPECT_TRUE(n == 0 || n == 1 || n == 5 || (n >= 30 && n <= 37) || (n >= 40 && n <= 47))
          << "SGR " << params;
      p = semi + 1;
    }
  }
}

TEST(Renderer, BellsAreRungOnce) {
  Renderer r({ColourMode::Ansi16, true});
  ScreenModel m;
  std::string out;
  r.render(m, out);
  m.pending_bells = 2;
  out.clear();
  r.render(m, out);
  EXPECT_EQ(out, "\a\a");
  EXPECT_EQ(m.pending_bells, 0u);
}

TEST(Renderer, RestoreSequenceTurnsAutowrapOnAndShowsTheDefaultCursor) {
  const std::string xterm = Renderer({ColourMode::TrueColour, true}).restore_sequence();
  EXPECT_NE(xterm.find("\x1b[?7h"), std::string::npos);
  EXPECT_NE(xterm.find("\x1b[0 q"), std::string::npos);
  EXPECT_NE(xterm.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(xterm.find("\x1b[0m"), std::string::npos);
  EXPECT_EQ(Renderer({ColourMode::Ansi16Bold, false}).restore_sequence().find(" q"), std::string::npos);
}

TEST(Renderer, TerminalKindComesFromTheEnvironment) {
  const char* const IN_SCREEN = "4242.pts-1.host";
  const char* const IN_TMUX = "/tmp/tmux-1000/default,4242,0";
  const char* const XTERM = "379";  // XTERM_VERSION, or MLTERM
  const struct {
    TerminalEnvironment env;  // TERM, COLORTERM, STY, TMUX, ZARVFORM_COLORS, XTERM_VERSION, MLTERM
    ColourMode mode;
    bool linux_palette;
    bool osc_palette = false;
  } cases[] = {
      {{"xterm-256color", "truecolor"}, ColourMode::TrueColour, false},
      {{"xterm-256color", "24bit"}, ColourMode::TrueColour, false},
      {{"xterm", "truecolor"}, ColourMode::TrueColour, false},
      {{"xterm-direct", nullptr}, ColourMode::TrueColour, false},
      {{"xterm-256color", nullptr}, ColourMode::Xterm256, false},
      {{"xterm-256color", "yes"}, ColourMode::Xterm256, false},
      // xterm and its kin, also over ssh where TERM is all there is: the
      // 16 colours set to VGA's.
      {{"xterm", nullptr}, ColourMode::Ansi16, false, true},
      {{"xterm-16color", nullptr}, ColourMode::Ansi16, false, true},
      {{nullptr, nullptr}, ColourMode::Ansi16, false},
      {{"vt100", ""}, ColourMode::Ansi16, false},
      // GNU screen: no 24-bit colour, whatever the outer terminal said.
      {{"screen", ""}, ColourMode::Ansi16, false},
      {{"screen", "truecolor", IN_SCREEN}, ColourMode::Ansi16, false},
      {{"screen.xterm-256color", "truecolor", IN_SCREEN}, ColourMode::Xterm256, false},
      {{"screen-256color", "truecolor"}, ColourMode::Xterm256, false},
      {{"xterm-256color", "truecolor", IN_SCREEN}, ColourMode::Xterm256, false},
      {{"xterm-direct", nullptr, IN_SCREEN}, ColourMode::Ansi16, false},
      // tmux calls itself screen but passes 24-bit colour on.
      {{"screen-256color", "truecolor", nullptr, IN_TMUX}, ColourMode::TrueColour, false},
      {{"screen", "truecolor", nullptr, IN_TMUX}, ColourMode::TrueColour, false},
      {{"tmux-256color", nullptr, nullptr, IN_TMUX}, ColourMode::Xterm256, false},
      {{"screen", nullptr, nullptr, IN_TMUX}, ColourMode::Ansi16, false},
      {{"xterm", nullptr, nullptr, IN_TMUX}, ColourMode::Ansi16, false},
      {{"xterm", nullptr, IN_SCREEN}, ColourMode::Ansi16, false},
      // xterm and mlterm say who they are only in their own variables.
      {{"xterm", nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::TrueColour, false},
      {{"xterm-256color", nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::TrueColour, false},
      // mlterm draws 24-bit and 256 colours only roughly, its palette exactly.
      {{"xterm", nullptr, nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false, true},
      {{"mlterm", nullptr, nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false, true},
      {{"mlterm-256color", nullptr, nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false, true},
      {{"mlterm", nullptr}, ColourMode::Ansi16, false, true},
      {{"mlterm", "truecolor", nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::TrueColour, false},
      // ... which a terminal or multiplexer started from inside them inherits.
      {{"rxvt-unicode", nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false},
      {{"rxvt-unicode-256color", nullptr, nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Xterm256, false},
      {{"screen", nullptr, IN_SCREEN, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false},
      {{"xterm", nullptr, IN_SCREEN, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false},
      {{"tmux-256color", nullptr, nullptr, IN_TMUX, nullptr, XTERM}, ColourMode::Xterm256, false},
      {{"xterm", nullptr, nullptr, IN_TMUX, nullptr, nullptr, XTERM}, ColourMode::Ansi16, false},
      {{"linux", nullptr}, ColourMode::Ansi16Bold, true},
      {{"linux", nullptr, nullptr, nullptr, nullptr, XTERM}, ColourMode::Ansi16Bold, true},
      // The user's choice wins; anything but the three names leaves the guess.
      {{"xterm-256color", "truecolor", nullptr, nullptr, "16"}, ColourMode::Ansi16, false, true},
      {{"xterm", nullptr, nullptr, nullptr, "16", XTERM}, ColourMode::Ansi16, false, true},
      {{"xterm", nullptr, nullptr, nullptr, "TRUECOLOR"}, ColourMode::TrueColour, false},
      {{"xterm", nullptr, nullptr, nullptr, "Direct"}, ColourMode::TrueColour, false},
      {{"xterm", nullptr, nullptr, nullptr, "24BIT"}, ColourMode::TrueColour, false},
      {{"xterm-256color", nullptr, nullptr, nullptr, "direct-color"}, ColourMode::Xterm256, false},
      {{"screen", "truecolor", IN_SCREEN, nullptr, "24bit"}, ColourMode::TrueColour, false},
      {{"xterm", nullptr, nullptr, nullptr, "256"}, ColourMode::Xterm256, false},
      {{"xterm-256color", nullptr, nullptr, nullptr, "truecolour"}, ColourMode::Xterm256, false},
      {{"xterm-256color", nullptr, nullptr, nullptr, ""}, ColourMode::Xterm256, false},
      {{"linux", nullptr, nullptr, nullptr, "16"}, ColourMode::Ansi16Bold, true},
      {{"linux", nullptr, nullptr, nullptr, "256"}, ColourMode::Xterm256, true},
  };
  for (const auto& c : cases) {
    const auto show = [](const char* v) { return v ? "\"" + std::string(v) + "\"" : std::string("unset"); };
    SCOPED_TRACE(show(c.env.term) + " " + show(c.env.colorterm) + " " + show(c.env.sty) + " " + show(c.env.tmux) +
                 " " + show(c.env.zarvform_colors) + " " + show(c.env.xterm_version) + " " + show(c.env.mlterm));
    const TerminalTraits t = traits_from_environment(c.env);
    EXPECT_EQ(t.colour_mode, c.mode);
    EXPECT_EQ(t.linux_palette, c.linux_palette);
    EXPECT_EQ(t.osc_palette, c.osc_palette);
    EXPECT_EQ(t.cursor_shapes, !c.linux_palette) << "the Linux console has no cursor shapes";
    EXPECT_EQ(t.encoding, OutputEncoding::Utf8);
  }
}

// The Linux console's palette, ANSI order, as the console takes it.
constexpr const char* LINUX_VGA_PALETTE =
    "\x1b]P0000000\x1b]P1aa0000\x1b]P200aa00\x1b]P3aa5500\x1b]P40000aa\x1b]P5aa00aa\x1b]P600aaaa\x1b]P7aaaaaa"
    "\x1b]P8555555\x1b]P9ff5555\x1b]Pa55ff55\x1b]Pbffff55\x1b]Pc5555ff\x1b]Pdff55ff\x1b]Pe55ffff\x1b]Pfffffff";

TEST(Renderer, LinuxConsolePaletteIsSetToVgaAndPutBack) {
  const TerminalTraits linux_console = traits_from_environment({"linux", nullptr});
  const Renderer r(linux_console);
  EXPECT_NE(r.setup_sequence().find(LINUX_VGA_PALETTE), std::string::npos) << r.setup_sequence();
  EXPECT_TRUE(r.restore_sequence().ends_with("\x1b]R"));

  for (const char* term : {"xterm-256color", "screen"}) {
    const Renderer other(traits_from_environment({term, nullptr}));
    EXPECT_EQ(other.setup_sequence().find("\x1b]"), std::string::npos) << term;
    EXPECT_EQ(other.restore_sequence().find("\x1b]"), std::string::npos) << term;
  }
}

TEST(Renderer, XtermPaletteIsSetToVgaThroughOsc4AndPutBackWithOsc104) {
  const Renderer r(traits_from_environment({"xterm", nullptr}));
  EXPECT_NE(r.setup_sequence().find(
                "\x1b]4;0;rgb:00/00/00;1;rgb:aa/00/00;2;rgb:00/aa/00;3;rgb:aa/55/00;4;rgb:00/00/aa;5;rgb:aa/00/aa;"
                "6;rgb:00/aa/aa;7;rgb:aa/aa/aa;8;rgb:55/55/55;9;rgb:ff/55/55;10;rgb:55/ff/55;11;rgb:ff/ff/55;"
                "12;rgb:55/55/ff;13;rgb:ff/55/ff;14;rgb:55/ff/ff;15;rgb:ff/ff/ff\x1b\\"),
            std::string::npos)
      << r.setup_sequence();
  EXPECT_TRUE(r.restore_sequence().ends_with("\x1b]104;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15\x1b\\"));
  EXPECT_EQ(r.setup_sequence().find("\x1b]P"), std::string::npos) << "not the Linux console's";
}

TEST(Renderer, UnknownColourChoiceIsOneLineNamingTheValues) {
  for (const char* fine : {static_cast<const char*>(nullptr), "", "24bit", "TrueColor", "direct", "256", "16"})
    EXPECT_EQ(colour_choice_complaint(fine), "") << (fine ? fine : "unset");
  const std::string line = colour_choice_complaint("24-bit");
  EXPECT_NE(line.find("\"24-bit\""), std::string::npos) << line;
  for (const char* value : {"24bit", "truecolor", "direct", "256", "16"})
    EXPECT_NE(line.find(value), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with("\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
}

// A terminal may draw a non-ASCII glyph two cells wide (East Asian ones
// draw shades and lines so): the cell after one is placed by its column, up
// to the last.
TEST(Renderer, AfterANonAsciiGlyphTheNextCellIsPlacedByItsColumn) {
  Renderer r(TerminalTraits{ColourMode::TrueColour, true});
  ScreenModel m;
  for (int column = 77; column <= 80; ++column) m.at(column, 3) = {0xB0, 0x07};  // ░
  std::string out;
  r.render(m, out);
  EXPECT_NE(out.find("\xE2\x96\x91\x1b[79G\xE2\x96\x91\x1b[80G\xE2\x96\x91"), std::string::npos)
      << testing::PrintToString(out.substr(out.find("\xE2\x96\x91")));
}

// Raw CP437 for terminals that take it: one byte a cell, and every control
// code (some terminal acts on each) sent as a glyph all of them show.
TEST(Renderer, Cp437OutputSendsEachCodeAsItsByte) {
  TerminalTraits traits{ColourMode::Ansi16Bold, false};
  traits.encoding = OutputEncoding::Cp437;
  Renderer r(traits);
  ScreenModel m;
  for (int code = 0; code < 256; ++code) m.cells[code] = {static_cast<std::uint8_t>(code), 0x07};
  std::string out;
  r.render(m, out);

  // What is left once the escape sequences are taken out.
  std::string shown;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      shown += out[i];
      continue;
    }
    ASSERT_EQ(out[i + 1], '[') << "only CSI sequences";
    i += 2;
    while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
  }
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(SCREEN_CELLS));
  for (int code = 0; code < 256; ++code) {
    const auto sent = static_cast<std::uint8_t>(shown[code]);
    if (code >= 0x20 && code != 0x7F)
      EXPECT_EQ(sent, code);
    else
      EXPECT_TRUE(sent >= 0x20 && sent != 0x7F && (sent < 0x80 || sent >= 0xA0)) << code;
  }
  EXPECT_EQ(shown.substr(256), std::string(SCREEN_CELLS - 256, ' '));
}

// --- what every backend shows ---------------------------------------------------

std::string notice_for(int columns, int rows) {
  return "ZARVFORM needs a terminal of at least 80x24 (this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ").";
}

TEST(Presenter, NoticeInAWindowTooSmallIsBrokenOverLinesAndReadWhole) {
  const struct {
    int columns, rows;
  } windows[] = {{80, 23}, {79, 25}, {40, 25}, {20, 12}, {9, 12},
                 // The notice needs every row: one, and four of 20 columns.
                 {80, 1}, {20, 4}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.columns) + "x" + std::to_string(w.rows));
    Presenter p({ColourMode::Ansi16, true});
    p.set_size(w.columns, w.rows);
    Emulator emu(false, w.columns, w.rows);
    ScreenModel m = busy_model();
    m.pending_bells = 1;
    std::string out = p.setup_sequence();
    p.present(m, out);
    emu.feed(out);
    std::string read;
    for (int row = 1; row <= w.rows; ++row) {
      const std::string line = emu.row_text(row);
      if (line.empty()) continue;
      EXPECT_NE(line.front(), ' ') << row;
      read += (read.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(read, notice_for(w.columns, w.rows));
    EXPECT_EQ(emu.scrolled(), 0);
    EXPECT_EQ(out.find('\a'), std::string::npos) << "no bell behind the notice";

    out.clear();
    p.present(m, out);
    EXPECT_EQ(out, "") << "the notice is sent once";
  }
}

// A window of 24 rows shows the 24 that matter: the top ones while the
// cursor is above the bottom row (the form, whose row 25 is art), the bottom
// ones while it is on it (the conditions screen, whose prompt is there).
TEST(Presenter, AWindowOf24RowsShowsAViewThatHoldsTheCursor) {
  const TerminalTraits bbs{ColourMode::Ansi16Bold, false, OutputEncoding::Cp437, false, true};
  for (const TerminalTraits& traits : {TerminalTraits{ColourMode::TrueColour, true}, bbs}) {
    SCOPED_TRACE(traits.ansi_bbs ? "BBS terminal" : "xterm");
    Presenter p(traits);
    p.set_size(80, 24);
    EXPECT_FALSE(p.too_small());
    Emulator emu(traits.ansi_bbs, 80, 24, traits.ansi_bbs);
    Cp437Stream stream;
    const auto feed = [&](const std::string& out) {
      emu.feed(traits.encoding == OutputEncoding::Cp437 ? stream.decode(out) : out);
    };
    ScreenModel m = busy_model();
    for (Cell& c : m.cells)  // codes a BBS terminal acts on are shown otherwise
      if (c.character < 0x20 || c.character == 0x7F) c.character = 'x';
    std::string all;  // what the terminal got, for its bottom-right cell
    std::string out = p.setup_sequence();
    p.present(m, out);  // the form: cursor on row 9
    feed(out);
    all += out;
    emu.expect_shows(m, VGA_PALETTE, 1);

    m.row = 25;  // the conditions screen's prompt drawn last
    m.column = 49;
    m.cursor_start = 0x20;
    out.clear();
    p.present(m, out);
    feed(out);
    all += out;
    emu.expect_shows(m, VGA_PALETTE, 2);
    m.at(80, 25) = {'Z', 0x4F};
    m.at(40, 2) = {'Y', 0x1F};
    out.clear();
    p.present(m, out);
    feed(out);
    all += out;
    emu.expect_shows(m, VGA_PALETTE, 2);

    m.row = 21;  // back on the form
    m.cursor_start = 6;
    out.clear();
    p.present(m, out);
    feed(out);
    all += out;
    emu.expect_shows(m, VGA_PALETTE, 1);
    EXPECT_EQ(emu.scrolled(), 0);
    // Row 24 of the model at the bottom, then row 25: each time the view's
    // last cell went in with the insert trick.
    if (traits.ansi_bbs) {
      EXPECT_EQ(glyphs_written_bottom_right(all, 24), 0);
    }
  }
}

// The reminder as the saving step leaves it: two lines in dark grey, the
// cursor at the start of the row below.
ScreenModel closing_screen(std::uint8_t cleared_in = 0x08) {
  ScreenModel m;
  m.attribute = cleared_in;
  model_clear(m);
  for (const char* line : {"If you see this line you are a lamer....", "or you forgot to fill in your boardname... :))"}) {
    for (const char* c = line; *c; ++c) model_put_char(m, static_cast<std::uint8_t>(*c));
    model_put_char(m, 13);
    model_put_char(m, 10);
  }
  return m;
}

TEST(Presenter, LastScreenInASmallWindowIsClippedWithTheCursorBelowIt) {
  const std::string first = "If you see this line you are a lamer....";
  const std::string second = "or you forgot to fill in your boardname... :))";
  const struct {
    int columns, rows;
    std::string row1, row2;
    int cursor_row;
    int scrolled;
    std::uint8_t cleared_in = 0x08;
  } cases[] = {
      {30, 10, "If you see this line you are a", "or you forgot to fill in your", 3, 0},
      // Blanks in light grey (the screen cleared at the start, before a
      // run-time error's report) are as empty as those in dark grey.
      {30, 10, "If you see this line you are a", "or you forgot to fill in your", 3, 0, 0x07},
      {60, 3, first, second, 3, 0},
      {79, 25, first, second, 3, 0},
      // No free row below the text: one is made at the bottom.
      {30, 2, "or you forgot to fill in your", "", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    Presenter p({ColourMode::TrueColour, true});
    p.set_size(c.columns, c.rows);
    Emulator emu(false, c.columns, c.rows);
    ScreenModel m = closing_screen(c.cleared_in);
    std::string out = p.setup_sequence();
    p.present(m, out);  // the notice while the form ran
    p.present_last(m, out);
    emu.feed(out + p.restore_sequence());
    EXPECT_EQ(emu.row_text(1), c.row1);
    EXPECT_EQ(emu.row_text(2), c.row2);
    EXPECT_EQ(emu.cursor_column(), 1);
    EXPECT_EQ(emu.cursor_row(), c.cursor_row);
    EXPECT_EQ(emu.scrolled(), c.scrolled);
    EXPECT_TRUE(emu.cursor_visible());

    std::string after;
    p.present_last(m, after);
    p.present(m, after);
    EXPECT_EQ(after, "") << "nothing is shown after the last screen";
  }
}

TEST(Presenter, LastScreenInAWindowLargeEnoughIsTheWholeScreen) {
  Presenter p({ColourMode::TrueColour, true});
  Emulator emu;
  ScreenModel m = busy_model();
  std::string out = p.setup_sequence();
  p.present(m, out);
  m.at(5, 5) = {'Q', 0x1E};
  p.present_last(m, out);
  emu.feed(out);
  emu.expect_shows(m);
}

TEST(Cp437, EveryCodeHasItsGlyphAndComesBack) {
  EXPECT_EQ(cp437_to_unicode(0x01), U'☺');
  EXPECT_EQ(cp437_to_unicode(0x03), U'♥');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'⌂');
  EXPECT_EQ(cp437_to_unicode(0xB4), U'┤');
  EXPECT_EQ(cp437_to_unicode(0xDB), U'█');
  EXPECT_EQ(cp437_to_unicode(0xFA), U'·');
  EXPECT_EQ(cp437_to_unicode(0xE1), U'ß');
  for (int code = 1; code < 256; ++code) {
    const char32_t g = cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(unicode_to_cp437(g), code) << code;
  }
  EXPECT_EQ(cp437_to_utf8("Caf\x82"), "Café");
}

}  // namespace
