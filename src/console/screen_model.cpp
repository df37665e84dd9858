/*
 * Applies DOS-style text output to the screen model: cursor moves, colours, characters and
 * scrolling all change the ScreenModel passed in, and nothing is sent anywhere. Written characters
 * take the current attribute and move the cursor, while a poked cell brings its own attribute and
 * leaves the cursor alone. Positions outside the screen are ignored.
 */
#include "console/screen_model.h"

void model_goto_xy(ScreenModel& m, int column, int row) {
  if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
  m.column = column;
  m.row = row;
}

void model_set_foreground(ScreenModel& m, std::uint8_t colour) {
  // Colours above 15 set the blink bit: 20 becomes 0x84, blinking colour 4. A colour up to 15
  // clears it.
  const std::uint8_t fg = colour > 15 ? static_cast<std::uint8_t>((colour & 15) | 0x80) : colour;
  m.attribute = static_cast<std::uint8_t>((m.attribute & 0x70) | fg);
}

void model_set_background(ScreenModel& m, std::uint8_t colour) {
  m.attribute = static_cast<std::uint8_t>((m.attribute & 0x8F) | ((colour & 7) << 4));
}

static void scroll_up(ScreenModel& m) {
  // Going upwards, each cell is read before it is overwritten.
  for (int i = 0; i < SCREEN_CELLS - SCREEN_COLUMNS; ++i) m.cells[i] = m.cells[i + SCREEN_COLUMNS];
  for (int i = SCREEN_CELLS - SCREEN_COLUMNS; i < SCREEN_CELLS; ++i) m.cells[i] = {' ', m.attribute};
}

static void line_feed(ScreenModel& m) {
  if (m.row == SCREEN_ROWS)
    scroll_up(m);
  else
    ++m.row;
}

void model_put_char(ScreenModel& m, std::uint8_t character) {
  switch (character) {
    case 7:
      ++m.pending_bells;
      return;
    case 8:
      if (m.column > 1) --m.column;
      return;
    case 10:
      line_feed(m);
      return;
    case 13:
      m.column = 1;
      return;
    default:
      m.at(m.column, m.row) = {character, m.attribute};
      // The wrap comes at once, so a character written at column 80 of row 25 scrolls the screen.
      if (++m.column > SCREEN_COLUMNS) {
        m.column = 1;
        line_feed(m);
      }
  }
}

void model_clear(ScreenModel& m) {
  m.cells.fill({' ', m.attribute});
  m.column = 1;
  m.row = 1;
}

void model_poke_cell(ScreenModel& m, int column, int row, std::uint8_t character,
                     std::uint8_t attribute) {
  if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return;
  m.at(column, row) = {character, attribute};
}
