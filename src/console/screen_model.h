// The 80x25 text screen as the PC holds it: 2000 (character, attribute)
// cells, a cursor, the current attribute and the cursor's shape. Pure data
// and the operations on it; nothing here knows about terminals.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_CELLS = SCREEN_COLUMNS * SCREEN_ROWS;

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// A cell that shows nothing: a blank (or code 0, drawn as one) on black,
// whatever its foreground or blink.
constexpr bool blank_on_black(const Cell& c) { return (c.character == ' ' || c.character == 0) && (c.attribute & 0x70) == 0; }

struct ScreenModel {
  std::array<Cell, SCREEN_CELLS> cells{};
  int column = 1;  // 1..80
  int row = 1;     // 1..25
  // The terminal's own attribute can't be read back, so we start as DOS
  // usually finds it: light grey on black.
  std::uint8_t attribute = 0x07;
  // Cursor start/end scan lines as the VGA takes them; 0x20 in start hides it.
  std::uint8_t cursor_start = 6;
  std::uint8_t cursor_end = 7;
  unsigned pending_bells = 0;  // rung at the next present

  Cell& at(int column_1, int row_1) { return cells[(row_1 - 1) * SCREEN_COLUMNS + (column_1 - 1)]; }
  const Cell& at(int column_1, int row_1) const {
    return cells[(row_1 - 1) * SCREEN_COLUMNS + (column_1 - 1)];
  }
  bool cursor_visible() const { return (cursor_start & 0x20) == 0; }
};

void model_goto_xy(ScreenModel& m, int column, int row);
void model_set_foreground(ScreenModel& m, std::uint8_t colour);
void model_set_background(ScreenModel& m, std::uint8_t colour);
void model_put_char(ScreenModel& m, std::uint8_t character);
void model_clear(ScreenModel& m);
void model_poke_cell(ScreenModel& m, int column, int row, std::uint8_t character,
                     std::uint8_t attribute);
