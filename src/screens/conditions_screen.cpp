#include "console/console.h"
#include "form/form_state.h"
#include "screens/screens.h"

void show_conditions() {
  FormState& s = g_state;
  hide_cursor();
  s.key = 0;
  draw_screen(CONDITIONS_SCREEN);
  s.prompt_frame = 1;
  // Keys other than Esc are read and dropped, one a pass; an extended key's
  // two codes take two passes.
  do {
    if (key_pressed()) s.key = read_key();
    draw_prompt_frame(QUIT_PROMPT, s.prompt_frame, QUIT_PROMPT_COLUMN, QUIT_PROMPT_ROW);
    ++s.prompt_frame;
    if (s.prompt_frame == FRAME_COUNT + 1) s.prompt_frame = 1;
    delay_ms(PASS_DELAY_MS);
  } while (s.key != KEY_ESC);

  show_cursor();
  // The Esc that closed this screen must not reach the form loop.
  s.key = 0;
  draw_screen(FORM_SCREEN);
  set_attr(TEXT_ATTR);
  for (const FieldSpec& field : FIELD_TABLE) {
    goto_xy(field.column, field.row);
    put_text(field_value(field.number).view());
  }
}
