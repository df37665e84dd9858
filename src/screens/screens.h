// Painting the full-screen images, the shine prompts and the conditions screen.
#pragma once

#include "data/screen_image.h"
#include "data/screen_layout.h"

void draw_screen(const ScreenImage& image);
void draw_prompt_frame(const ShinePrompt& prompt, int frame, int column, int row);
void form_prompt_step();
void show_conditions();
