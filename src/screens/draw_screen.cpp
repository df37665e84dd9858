#include "console/console.h"
#include "screens/screens.h"

void draw_screen(const ScreenImage& image) {
  constexpr int CELLS = SCREEN_IMAGE_BYTES / 2;
  set_background(0);
  goto_xy(1, 1);
  // The cursor runs on by itself and wraps at the end of each row.
  for (int k = 0; k < CELLS - 1; ++k) {
    set_attr(image.bytes[2 * k + 1]);
    put_char(image.bytes[2 * k]);
  }
  // put_char at column 80, row 25 would scroll the screen up a row.
  poke_cell(80, 25, image.last_character, image.last_attribute);
}
