#include "console/console.h"
#include "form/form_state.h"
#include "screens/screens.h"

void draw_prompt_frame(const ShinePrompt& prompt, int frame, int column, int row) {
  FormState& s = g_state;
  const std::uint8_t* bytes = prompt.bytes.data() + (frame - 1) * PROMPT_FRAME_BYTES;
  // A notice from the console takes the prompt's place in its colours.
  const std::string_view notice = console_notice();
  goto_xy(column, row);
  // prompt_cell is the 1-based place of the cell's character among the
  // frame's bytes; its attribute is the byte behind it.
  for (s.prompt_cell = 1; s.prompt_cell < PROMPT_FRAME_BYTES; s.prompt_cell += 2) {
    set_attr(bytes[s.prompt_cell]);
    const std::size_t cell = s.prompt_cell / 2u;
    put_char(notice.empty() ? bytes[s.prompt_cell - 1] : cell < notice.size() ? static_cast<std::uint8_t>(notice[cell]) : ' ');
  }
}

void form_prompt_step() {
  FormState& s = g_state;
  draw_prompt_frame(s.prompt_alt ? INFO_PROMPT : SAVE_PROMPT, s.prompt_frame, FORM_PROMPT_COLUMN,
                    FORM_PROMPT_ROW);
  ++s.prompt_frame;
  if (s.prompt_frame == FRAME_COUNT + 1) {
    // One sweep done: the other prompt takes over.
    s.prompt_frame = 1;
    s.prompt_alt = !s.prompt_alt;
  }
}
