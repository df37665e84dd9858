// Painting the full-screen images, the shine prompts and the conditions screen.
#pragma once

#include "data/screen_image.h"

// Where the prompts run: the form's slot on row 23, the conditions screen's
// on row 25.
inline constexpr int FORM_PROMPT_COLUMN = 33;
inline constexpr int FORM_PROMPT_ROW = 23;
inline constexpr int QUIT_PROMPT_COLUMN = 32;
inline constexpr int QUIT_PROMPT_ROW = 25;
// The conditions screen's loop waits as long per pass as the form's.
inline constexpr unsigned CONDITIONS_PASS_DELAY_MS = 60;

void draw_screen(const ScreenImage& image);
void draw_prompt_frame(const ShinePrompt& prompt, int frame, int column, int row);
void form_prompt_step();
void show_conditions();
