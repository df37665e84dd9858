// Where the program draws on its screens and in which colours: the facts the
// program flow, the screens, the field editor, the picture tool and the
// screen rules share, so the art and the code can't drift apart.
#pragma once

#include <cstdint>

// The prompt slots, by the first of their 17 cells: the form's on row 23,
// the conditions screen's on row 25. The image shows the slot's text in
// brackets, light grey, until the first frame is drawn over it.
inline constexpr int FORM_PROMPT_COLUMN = 33;
inline constexpr int FORM_PROMPT_ROW = 23;
inline constexpr int QUIT_PROMPT_COLUMN = 32;
inline constexpr int QUIT_PROMPT_ROW = 25;

inline constexpr const char* INFO_PROMPT_TEXT = "PRESS F1 FOR INFO";
inline constexpr const char* SAVE_PROMPT_TEXT = "PRESS ESC TO SAVE";
inline constexpr const char* QUIT_PROMPT_TEXT = "PRESS ESC TO QUIT";

// The prompts' dark grey: every first frame, and the form's slot once Esc
// has frozen it.
inline constexpr std::uint8_t PROMPT_DARK_ATTR = 0x08;

// A field: its text white, its empty cells dark-grey dots.
inline constexpr std::uint8_t TEXT_ATTR = 0x0F;
inline constexpr std::uint8_t FILL_ATTR = 0x08;
inline constexpr std::uint8_t FILL_CHAR = 250;  // centred dot

// How long each pass of the form's loop, and of the conditions screen's,
// shows the screen before it looks at the keys.
inline constexpr unsigned PASS_DELAY_MS = 60;
