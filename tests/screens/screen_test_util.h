// Reading screen images and prompt frames back as text and attributes.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen_model.h"
#include "data/screen_image.h"

// Characters of one row of an image, columns from..to (1-based, inclusive).
inline std::string image_text(const ScreenImage& image, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(image.bytes[2 * ((row - 1) * 80 + c - 1)]);
  return out;
}

inline std::uint8_t image_attr(const ScreenImage& image, int column, int row) {
  return image.bytes[2 * ((row - 1) * 80 + column - 1) + 1];
}

// The 17 attributes of a frame as the letters of the prompt tables:
// g dark grey, L light grey, W white, ? anything else.
inline std::string frame_letters(const ShinePrompt& prompt, int frame) {
  std::string out;
  for (int cell = 0; cell < PROMPT_CELLS; ++cell) {
    const std::uint8_t a = prompt.bytes[(frame - 1) * PROMPT_FRAME_BYTES + 2 * cell + 1];
    out += a == 0x08 ? 'g' : a == 0x07 ? 'L' : a == 0x0F ? 'W' : '?';
  }
  return out;
}

// The same for 17 cells of the screen from (column, row).
inline std::string screen_letters(const ScreenModel& screen, int column, int row) {
  std::string out;
  for (int c = column; c < column + PROMPT_CELLS; ++c) {
    const std::uint8_t a = screen.at(c, row).attribute;
    out += a == 0x08 ? 'g' : a == 0x07 ? 'L' : a == 0x0F ? 'W' : '?';
  }
  return out;
}

inline std::string screen_text(const ScreenModel& screen, int column, int row, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) out += static_cast<char>(screen.at(c, row).character);
  return out;
}
