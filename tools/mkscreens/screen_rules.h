// The rules every screen image and shine prompt must keep: where the texts,
// field areas and prompt slots stand, in which colours, and what the art may
// use. The image tool refuses data that breaks one; the tests run the same
// checks on the linked constants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/header_art.h"
#include "data/screen_image.h"
#include "data/screen_layout.h"

// The pairs draw_screen stores in the last cell instead of the image's own.
inline constexpr std::uint8_t FORM_LAST_CHARACTER = 219;
inline constexpr std::uint8_t FORM_LAST_ATTRIBUTE = 0x01;
inline constexpr std::uint8_t CONDITIONS_LAST_CHARACTER = 0;
inline constexpr std::uint8_t CONDITIONS_LAST_ATTRIBUTE = 0x00;

struct RuleBreak {
  int column = 0;  // 1-based; 0 when the break is not about one cell
  int row = 0;
  std::string what;
};

std::vector<RuleBreak> check_form_screen(const ScreenImage& image);
std::vector<RuleBreak> check_conditions_screen(const ScreenImage& image);

// Checks one prompt against its text; for QUIT_PROMPT, `same_as` is
// SAVE_PROMPT, whose attributes it shares.
std::vector<RuleBreak> check_prompt(const char* name, const ShinePrompt& prompt, const char* text,
                                    const ShinePrompt* same_as = nullptr);

// The .DIS header art: each line its own length (the file's length depends
// on them), 6 to 14 leading blanks, and nothing but blanks and the block
// characters (the last line, the logo's underline, also its dots). A break's
// row is the art's line, its column the character's place.
std::vector<RuleBreak> check_header_art(const std::array<std::string_view, HEADER_ART_LINES>& lines);

std::string describe(const RuleBreak& rule_break);
