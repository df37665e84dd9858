// The form loop's pass fed arbitrary key codes, one a pass, on a simulated
// console. Whenever the form is shown, the editor's state and the cursor must
// be inside their bounds: the current field 1..12, no buffer or stored value
// longer than its field, only the codes a field takes stored in it, and the
// cursor on the current field's row, within its cells or just behind them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/program_flow.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_model.h"
#include "form/form_state.h"
#include "support/sim_console.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "field editor fuzz: %s\n", what);
  std::abort();
}

bool allowed(InputClass input_class, std::uint8_t c) {
  switch (input_class) {
    case InputClass::DateDigits: return c >= '0' && c <= '9';
    case InputClass::PhoneChars: return (c >= '0' && c <= '9') || c == '+' || c == '-';
    case InputClass::FreeText: return c != 7 && c != 10 && c != 26;
  }
  return false;
}

class CheckingConsole : public SimConsole {
 public:
  void present(ScreenModel& model) override {
    SimConsole::present(model);
    if (!model.cursor_visible()) return;  // the conditions screen
    const FormState& s = g_state;
    if (s.current_field < 1 || s.current_field > FIELD_COUNT) fail("current field out of range");
    const FieldSpec& field = field_spec(s.current_field);
    if (s.max_length != field.max_length) fail("max length is not the field's");
    if (s.edit_buffer.length > field.max_length || s.edit_length > field.max_length)
      fail("edit buffer longer than its field");
    for (const FieldSpec& f : FIELD_TABLE) {
      const ShortString& value = s.field_values[f.number - 1];
      if (value.length > f.max_length) fail("stored value longer than its field");
      for (std::uint8_t i = 0; i < value.length; ++i)
        if (!allowed(f.input_class, value.chars[i])) fail("stored value holds a code its field refuses");
    }
    if (model.row != field.row) fail("cursor off the current field's row");
    if (model.column < field.column || model.column > field.column + field.max_length)
      fail("cursor outside the current field");
  }
};

// The bytes a terminal sends for key code `code`; extended keys are F1 (scan
// code 59) and an arrow standing for the rest. Esc is left out: it ends the
// form.
std::string key_bytes(std::uint8_t code, std::uint8_t scan) {
  if (code == 0) return scan == SCAN_F1 ? "\x1bOP" : "\x1b[A";
  if (code == KEY_BACKSPACE) return "\x7f";
  if (code < 0x7F) return std::string(1, static_cast<char>(code));
  std::string utf8;
  append_utf8(utf8, cp437_to_unicode(code));
  return utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  CheckingConsole sim;
  start_form();
  try {
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint8_t code = data[i];
      if (code == KEY_ESC) continue;
      const std::uint8_t scan = code == 0 && i + 1 < size ? data[++i] : 0;
      sim.type(key_bytes(code, scan));
      // The conditions screen stays until an Esc.
      if (code == 0 && scan == SCAN_F1) sim.type_at(sim.now_ms() + 5 * PASS_DELAY_MS, "\x1b");
      form_pass(PASS_DELAY_MS);
      if (g_state.key == KEY_ESC) fail("a key that is not Esc ended the form");
    }
    form_pass(PASS_DELAY_MS);
  } catch (const ProcessEnded&) {
    fail("the form ended while typing");
  }
  return 0;
}
