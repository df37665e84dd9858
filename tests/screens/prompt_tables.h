// The sweep of the highlight, frame by frame, as the user must see it:
// g dark grey, L light grey, W white.
#pragma once

#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 18> INFO_SWEEP{
    "ggggggggggggggggg", "Wgggggggggggggggg", "WWggggggggggggggg", "WWWgggggggggggggg",
    "WWWWggggggggggggg", "WWWWWLggggggggggg", "gWWWWWWgggggggggg", "ggWWWWWWLgggggggg",
    "gggWWWWWWWggggggg", "ggggWWWWWWWgggggg", "gggggLWWWWWWLgggg", "gggggLgWWWWWWWggg",
    "gggggLggLWWWWWWgg", "gggggLggLgWWWWWWg", "gggggLggLggWWWWWW", "gggggLggLgggLWWWW",
    "gggggLggLgggLgWWW", "gggggLggLgggLggWW"};

// SAVE_PROMPT and QUIT_PROMPT.
inline constexpr std::array<std::string_view, 18> ESC_SWEEP{
    "ggggggggggggggggg", "Wgggggggggggggggg", "WWggggggggggggggg", "WWWgggggggggggggg",
    "WWWWggggggggggggg", "WWWWWLggggggggggg", "gWWWWWWgggggggggg", "ggWWWWWWggggggggg",
    "gggWWWWWWLggggggg", "ggggWWWWWWWgggggg", "gggggLWWWWWWLgggg", "gggggLgWWWWWWWggg",
    "gggggLggWWWWWWWgg", "gggggLgggLWWWWWWg", "gggggLgggLgWWWWWW", "gggggLgggLggLWWWW",
    "gggggLgggLggLgWWW", "gggggLgggLggLggWW"};
