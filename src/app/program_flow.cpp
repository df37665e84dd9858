/*
 * Carries a run from start-up through the form to the save. run_program hands the console the
 * rules, prepares screen, music and form, and repeats form_pass until Esc, after which shut_down
 * saves and never returns. The passes work on the shared g_state, and the key a pass leaves there
 * is what run_form_loop tests.
 */
#include "app/program_flow.h"

#include "appfile/save_application.h"
#include "console/console.h"
#include "data/screen_image.h"
#include "form/field_editor.h"
#include "form/form_state.h"
#include "music/music.h"
#include "screens/screens.h"

void start_up() {
  console_init();
  music_init();
  disable_break();
  clear_screen();
  load_music_module();
  music_start(g_state.module_ptr);
  start_form();
}

void start_form() {
  FormState& s = g_state;
  draw_screen(FORM_SCREEN);
  goto_xy(field_spec(1).column, field_spec(1).row);
  s.prompt_frame = 1;
  s.prompt_alt = false;
  s.current_field = 1;
  s.field_entered = true;
}

void form_pass(unsigned wait_ms) {
  FormState& s = g_state;
  select_field();
  redraw_field();
  delay_ms(wait_ms);

  // Without this a pass with no key waiting would act on the previous pass's key again.
  s.key = NO_KEY;
  if (key_pressed()) s.key = read_key();

  if (s.key == KEY_EXTENDED) {
    // The second code stands in `key`; only 8, 13 and 27 mean anything
    // below, and it never reaches the typed-character filter.
    s.key = read_key();
    if (s.key == SCAN_F1) show_conditions();
  } else if (s.key != KEY_ESC && s.key != NO_KEY && s.key != KEY_BACKSPACE && s.key != KEY_ENTER) {
    handle_typed_char();
  }
  if (s.key == KEY_BACKSPACE) handle_backspace();
  if (s.key == KEY_ENTER) handle_enter();

  form_prompt_step();
}

void run_form_loop() {
  // Tested after the pass because the key is read inside it; the pass that reads Esc still takes
  // its prompt step.
  do {
    form_pass(PASS_DELAY_MS);
  } while (g_state.key != KEY_ESC);
}

void shut_down(const RunRules& rules) {
  // The user has asked to save: whatever ends the run from here on loses
  // nothing.
  console_saving();
  goto_xy(FORM_PROMPT_COLUMN, FORM_PROMPT_ROW);
  hide_cursor();
  set_attr(PROMPT_DARK_ATTR);
  put_text(SAVE_PROMPT_TEXT);

  // The wait leaves the fade its time before the music is stopped and released.
  music_fade();
  delay_ms(FADE_WAIT_MS);
  music_stop();
  music_release();

  save_application(rules);
}

void run_program(const RunRules& rules) {
  console_run_rules(rules);
  start_up();
  run_form_loop();
  shut_down(rules);
}
