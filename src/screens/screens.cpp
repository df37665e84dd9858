/*
 * Satisfies calls to the screen functions without painting, reading keys or changing form state.
 */
#include "screens/screens.h"

void draw_screen(const ScreenImage&) {}
void draw_prompt_frame(const ShinePrompt&, int, int, int) {}
void form_prompt_step() {}
void show_conditions() {}
