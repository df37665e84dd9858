// Full-screen pictures and animated prompts, in the text screen's own byte
// order: per cell the CP437 character, then its attribute.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int SCREEN_IMAGE_BYTES = 4000;

struct ScreenImage {
  std::array<std::uint8_t, SCREEN_IMAGE_BYTES> bytes;
  // Stored at column 80, row 25 instead of the image's own last cell, which
  // put_char can't write without scrolling.
  std::uint8_t last_character;
  std::uint8_t last_attribute;
};

inline constexpr int FRAME_COUNT = 18;
inline constexpr int PROMPT_CELLS = 17;
inline constexpr int PROMPT_FRAME_BYTES = PROMPT_CELLS * 2;

struct ShinePrompt {
  std::array<std::uint8_t, FRAME_COUNT * PROMPT_FRAME_BYTES> bytes;  // frame f at (f-1)*34
};

extern const ScreenImage FORM_SCREEN;
extern const ScreenImage CONDITIONS_SCREEN;
extern const ShinePrompt INFO_PROMPT;
extern const ShinePrompt SAVE_PROMPT;
extern const ShinePrompt QUIT_PROMPT;
