/*
 * Edits the current form field through one shared buffer in g_state, which select_field copies
 * back to the field's stored value. A key handler relies on select_field for the field's place and
 * limit, and on redraw_field for edit_length. Changing fields means moving current_field and
 * setting field_entered, so that the next select_field loads the buffer afresh.
 */
#include "form/field_editor.h"

#include "console/console.h"
#include "console/refused_codes.h"
#include "form/form_state.h"

void select_field() {
  FormState& s = g_state;
  const int k = s.current_field;
  if (s.field_entered) {
    s.edit_buffer = field_value(k);
    s.field_entered = false;
  }
  const FieldSpec& field = field_spec(k);
  s.field_column = field.column;
  s.field_row = field.row;
  s.max_length = field.max_length;
  // Stores what the key handlers changed in the buffer since the last call; just after a load it
  // writes back the same text.
  field_value(k) = s.edit_buffer;
}

void redraw_field() {
  FormState& s = g_state;
  s.edit_length = s.edit_buffer.length;
  goto_xy(s.field_column + s.edit_length, s.field_row);
  // Fills only the cells behind the text: "7" in field 2 (column 14, two wide) gives one, at
  // column 15, and a full field none.
  for (s.loop_counter = 1; s.loop_counter <= s.max_length - s.edit_length; ++s.loop_counter) {
    set_attr(FILL_ATTR);
    put_char(FILL_CHAR);
  }
  set_attr(TEXT_ATTR);
  goto_xy(s.field_column, s.field_row);
  put_text(s.edit_buffer.view());
}

static bool is_digit(std::uint8_t code) { return code >= '0' && code <= '9'; }

// Every code a free-text field doesn't refuse (refused_codes.h) is a
// character with its CP437 glyph.
static bool is_text_code(std::uint8_t code) { return !code_refused(CodeUse::FieldText, code); }

void handle_typed_char() {
  FormState& s = g_state;
  const int k = s.current_field;
  switch (field_spec(k).input_class) {
    case InputClass::DateDigits:
      if (!is_digit(s.key) || s.edit_length == s.max_length) return;
      // The year, field 4, is not here: its second digit is appended below and Enter moves on.
      if ((k == 2 || k == 3) && s.edit_length == s.max_length - 1) {
        // The digit fills the part: store it now, since from the next pass
        // on select_field works on the next part.
        s.edit_buffer.push_back(s.key);
        put_char(s.key);
        field_value(k) = s.edit_buffer;
        ++s.current_field;
        // edit_length is still one short of the buffer; redraw_field sets it anew.
        s.field_entered = true;
        return;
      }
      ++s.edit_length;
      s.edit_buffer.push_back(s.key);
      put_char(s.key);
      return;
    case InputClass::PhoneChars:
      if (s.edit_length == s.max_length) return;
      if (is_digit(s.key) || s.key == '+' || s.key == '-') {
        ++s.edit_length;
        s.edit_buffer.push_back(s.key);
        put_char(s.key);
      }
      return;
    case InputClass::FreeText:
      if (!is_text_code(s.key) || s.edit_length == s.max_length) return;
      ++s.edit_length;
      s.edit_buffer.push_back(s.key);
      put_char(s.key);
      return;
  }
}

void handle_backspace() {
  FormState& s = g_state;
  if (s.edit_length == 0) return;
  goto_xy(s.field_column + s.edit_length - 1, s.field_row);
  put_char(' ');
  s.edit_buffer.pop_back();
  --s.edit_length;
  goto_xy(s.field_column + s.edit_length, s.field_row);
}

// An empty field can't be left. The buffer is not stored here, so select_field must have run since
// the last edit, or the reload drops that edit. From field 12 the form wraps to 1.
void handle_enter() {
  FormState& s = g_state;
  if (s.edit_length == 0) return;
  ++s.current_field;
  if (s.current_field == 13) s.current_field = 1;
  s.field_entered = true;
}
