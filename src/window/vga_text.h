// The VGA's 80x25 text mode as pixels: 720x400, each cell 9x16 dots in the
// IBM VGA ROM font (libansilove's CP437 80x25 font), the 16 VGA colours,
// blinking characters and the blinking underline cursor, timed by the
// 70 Hz display's frames. Pure: no SDL, no I/O.
//
// Where it follows the VGA:
// - The ninth dot column is the background, except for the line-drawing
//   codes 0xC0-0xDF, where it repeats the eighth.
// - Attribute bit 7 is blink: the character is drawn for 16 frames and
//   left out (background only) for 16; the background takes bits 4-6.
// - The normal cursor (start/end lines 6/7, as the program sets it) is
//   scan lines 13-14 of the cell, the BIOS's translation for 16-line
//   cells, across all 9 dots in the cell's foreground colour; it is shown
//   for 8 frames and hidden for 8. Start line bit 5 hides it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/screen_model.h"

inline constexpr int VGA_CELL_WIDTH = 9;
inline constexpr int VGA_CELL_HEIGHT = 16;
inline constexpr int VGA_WIDTH = SCREEN_COLUMNS * VGA_CELL_WIDTH;   // 720
inline constexpr int VGA_HEIGHT = SCREEN_ROWS * VGA_CELL_HEIGHT;    // 400
inline constexpr int VGA_PIXELS = VGA_WIDTH * VGA_HEIGHT;

inline constexpr int VGA_FRAMES_PER_SECOND = 70;
inline constexpr int CURSOR_BLINK_FRAMES = 8;   // shown, then as long hidden
inline constexpr int TEXT_BLINK_FRAMES = 16;    // shown, then as long hidden
inline constexpr int CURSOR_FIRST_LINE = 13;
inline constexpr int CURSOR_LAST_LINE = 14;

// What blinks is on or off at a moment of the display's clock.
struct VgaPhase {
  bool cursor_on = true;
  bool text_shown = true;
  bool operator==(const VgaPhase&) const = default;
};

// The phase `ms` milliseconds after the display's clock started.
VgaPhase vga_phase(std::uint64_t ms);
// The first millisecond after `ms` at which the cursor's phase changes;
// the text's changes fall on every second one of these.
std::uint64_t vga_next_phase_change_ms(std::uint64_t ms);

// The whole screen as 0xRRGGBB pixels, row-major, VGA_WIDTH to a row.
void render_vga(const ScreenModel& model, VgaPhase phase, std::span<std::uint32_t, VGA_PIXELS> pixels);

// A rectangle of pixels; empty when width or height is 0.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The VGA's picture kept up to date from the model: each update redraws
// only the cells that look different since the last one (their content,
// a blink or the cursor), and says where.
class VgaScreen {
 public:
  VgaScreen();

  // Brings the picture up to `model` at `phase`. Returns the changed
  // areas, one run of cells per row at most; none when nothing changed.
  std::vector<PixelRect> update(const ScreenModel& model, VgaPhase phase);
  // The next update redraws everything.
  void invalidate() { valid_ = false; }

  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  // Whether anything on the screen blinks: a visible cursor or a cell
  // with bit 7. Without it, the phase never changes the picture.
  bool anything_blinks() const { return blinking_; }

 private:
  std::vector<std::uint32_t> pixels_;
  std::vector<Cell> shown_;
  int cursor_column_ = 0;  // 0: no cursor drawn
  int cursor_row_ = 0;
  VgaPhase phase_;
  bool valid_ = false;
  bool blinking_ = false;
};
