/*
 * Turns the text screen's cells into 0xRRGGBB pixels, in full or only where they changed. A time
 * in milliseconds becomes a frame number, the frame gives the blink phase, and the phase decides
 * how draw_cell paints a cell. render_vga keeps no state, while VgaScreen remembers the cells,
 * cursor place and phase it last drew and compares the model with them. Both paint through
 * draw_cell, so a cell comes out the same either way.
 */
#include "window/vga_text.h"

#include <algorithm>

#include "console/vga_palette.h"
#include "vga_font_8x16.h"

namespace {

// One byte per scan line, 16 per glyph: codes 0 to 255, times 16, stay inside the table.
static_assert(VGA_FONT_8X16.size() == 256 * VGA_CELL_HEIGHT);

// Multiplies before dividing, so the fraction is lost only once: 14 ms is still frame 0 (980 /
// 1000), 15 ms is frame 1.
std::uint64_t frame_at(std::uint64_t ms) { return ms * VGA_FRAMES_PER_SECOND / 1000; }

// The line-graphics codes, whose eighth dot is carried into the ninth.
bool joins_ninth_column(std::uint8_t code) { return code >= 0xC0 && code <= 0xDF; }

bool draws_cursor(const ScreenModel& model, VgaPhase phase) { return model.cursor_visible() && phase.cursor_on; }

// column_0 and row_0 count from 0, unlike the model's; pixels is the start of the whole picture.
void draw_cell(const Cell& cell, bool text_shown, bool cursor, int column_0, int row_0, std::uint32_t* pixels) {
  const std::uint32_t fg = VGA_PALETTE[cell.attribute & 0x0F];
  // Three bits only, as bit 7 is blink: 0x9E is colour 14 on colour 1, blinking.
  const std::uint32_t bg = VGA_PALETTE[(cell.attribute >> 4) & 0x07];
  const bool hidden = (cell.attribute & 0x80) && !text_shown;
  const std::uint8_t* glyph = &VGA_FONT_8X16[cell.character * VGA_CELL_HEIGHT];
  const bool ninth = joins_ninth_column(cell.character);
  std::uint32_t* row_start = pixels + (row_0 * VGA_CELL_HEIGHT) * VGA_WIDTH + column_0 * VGA_CELL_WIDTH;
  for (int line = 0; line < VGA_CELL_HEIGHT; ++line, row_start += VGA_WIDTH) {
    // Comes before the glyph, so the cursor shows even while a blinking character is hidden.
    if (cursor && line >= CURSOR_FIRST_LINE && line <= CURSOR_LAST_LINE) {
      std::fill(row_start, row_start + VGA_CELL_WIDTH, fg);
      continue;
    }
    const unsigned dots = hidden ? 0u : glyph[line];
    for (int x = 0; x < 8; ++x) row_start[x] = (dots & (0x80u >> x)) ? fg : bg;
    row_start[8] = ninth && (dots & 1u) ? fg : bg;
  }
}

}  // namespace

VgaPhase vga_phase(std::uint64_t ms) {
  const std::uint64_t frame = frame_at(ms);
  // Frame 8 has the cursor off and the text shown; frame 16 has the cursor on and the text hidden.
  return {frame / CURSOR_BLINK_FRAMES % 2 == 0, frame / TEXT_BLINK_FRAMES % 2 == 0};
}

std::uint64_t vga_next_phase_change_ms(std::uint64_t ms) {
  const std::uint64_t next_frame = (frame_at(ms) / CURSOR_BLINK_FRAMES + 1) * CURSOR_BLINK_FRAMES;
  // The first millisecond that falls in that frame.
  return (next_frame * 1000 + VGA_FRAMES_PER_SECOND - 1) / VGA_FRAMES_PER_SECOND;
}

void render_vga(const ScreenModel& model, VgaPhase phase, std::span<std::uint32_t, VGA_PIXELS> pixels) {
  const bool cursor = draws_cursor(model, phase);
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
      draw_cell(model.at(column, row), phase.text_shown, cursor && column == model.column && row == model.row,
                column - 1, row - 1, pixels.data());
}

VgaScreen::VgaScreen() : pixels_(VGA_PIXELS), shown_(SCREEN_CELLS) {}

std::vector<PixelRect> VgaScreen::update(const ScreenModel& model, VgaPhase phase) {
  const bool cursor = draws_cursor(model, phase);
  // Cells count from 1, so 0 matches none when the cursor is not drawn.
  const int cursor_column = cursor ? model.column : 0;
  const int cursor_row = cursor ? model.row : 0;
  const bool text_phase_changed = phase.text_shown != phase_.text_shown;

  std::vector<PixelRect> changed;
  // Goes by the cursor being visible, not by its present phase; otherwise blinking would seem to
  // end whenever the cursor is off.
  bool blinking = model.cursor_visible();
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    int first = 0, last = 0;  // the row's run of redrawn cells, 1-based; 0: none
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const Cell& cell = model.at(column, row);
      Cell& shown = shown_[(row - 1) * SCREEN_COLUMNS + column - 1];
      const bool blinks = (cell.attribute & 0x80) != 0;
      // Noted before the skip below, so that unchanged blinking cells count too.
      blinking = blinking || blinks;
      const bool is_cursor = column == cursor_column && row == cursor_row;
      const bool was_cursor = column == cursor_column_ && row == cursor_row_;
      // A moved cursor redraws two cells: the one it left and the one it entered.
      if (valid_ && cell == shown && is_cursor == was_cursor && !(blinks && text_phase_changed)) continue;
      draw_cell(cell, phase.text_shown, is_cursor, column - 1, row - 1, pixels_.data());
      shown = cell;
      if (!first) first = column;
      last = column;
    }
    // The run may span unchanged cells, whose pixels still hold: changes in columns 3 and 10 give
    // x 18 and width 72.
    if (first)
      changed.push_back({(first - 1) * VGA_CELL_WIDTH, (row - 1) * VGA_CELL_HEIGHT,
                         (last - first + 1) * VGA_CELL_WIDTH, VGA_CELL_HEIGHT});
  }
  // Stored only after the loop, which compares each cell with the previous cursor and phase.
  cursor_column_ = cursor_column;
  cursor_row_ = cursor_row;
  phase_ = phase;
  valid_ = true;
  blinking_ = blinking;
  return changed;
}
