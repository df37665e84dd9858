// The single-line editor behind the twelve fields. Each operation is one step
// of a form-loop pass and works on g_state.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t FILL_CHAR = 250;  // centred dot
inline constexpr std::uint8_t FILL_ATTR = 8;
inline constexpr std::uint8_t TEXT_ATTR = 15;

void select_field();
void redraw_field();
void handle_typed_char();
void handle_backspace();
void handle_enter();
