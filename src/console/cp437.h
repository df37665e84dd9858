// Code page 437: every code to its Unicode glyph, the graphic glyphs of the
// control codes (0x01-0x1F, 0x7F) included, and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

char32_t cp437_to_unicode(std::uint8_t code);

// The CP437 code showing `glyph`, or -1 when CP437 has none. Besides the
// table's own glyphs, the control characters U+0001..U+001F and U+007F map to
// their codes, so a code read as text comes back unchanged.
int unicode_to_cp437(char32_t glyph);

void append_utf8(std::string& out, char32_t glyph);
std::string cp437_to_utf8(std::string_view cp437);
