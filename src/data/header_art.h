// The .DIS file's header: the group's logo in CP437 block art, one string
// per line of the file (without its CR LF). Made by tools/mkscreens from
// art/header.txt, which it checks first.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t HEADER_ART_LINES = 8;

extern const std::array<std::string_view, HEADER_ART_LINES> HEADER_ART;
