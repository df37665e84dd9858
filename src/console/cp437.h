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

// One character at the front of `text` (not empty): its glyph and length
// in bytes. Strict: overlong forms, surrogates and anything past U+10FFFF
// are invalid, so no character can pose as a control code. Incomplete when
// `text` ends inside a character that may still come right.
enum class Utf8Read : std::uint8_t { Complete, Incomplete, Invalid };
Utf8Read read_utf8(std::string_view text, char32_t& glyph, std::size_t& length);
std::string cp437_to_utf8(std::string_view cp437);
