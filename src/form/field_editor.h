// The single-line editor behind the twelve fields. Each operation is one step
// of a form-loop pass and works on g_state.
#pragma once

#include <cstdint>

#include "data/screen_layout.h"

void select_field();
void redraw_field();
void handle_typed_char();
void handle_backspace();
void handle_enter();
