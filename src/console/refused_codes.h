// Which CP437 codes each use refuses, in one table: every place that lets
// some codes through and not others asks here, by the name of its use.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class CodeUse : std::uint8_t {
  // A typed or pasted glyph giving its code. CP437 shows glyphs for the
  // control codes, but those the form and the console act on -- 0, which
  // starts an extended key, bell, Backspace, line feed, Enter, end of file
  // and Esc -- come only from real keys: pasting an arrow must not end the
  // form.
  TypedGlyph,
  // A free-text field's text. A line feed would move the rest of the field
  // (and the form) down at every redraw and break the file's lines, a bell
  // rings at every redraw, and Ctrl-Z ends a DOS reader's file early.
  FieldText,
  // Any file name we write. Separators would put the file elsewhere;
  // control codes can't be typed or listed safely (and code 0 would cut the
  // name short).
  FileName,
  // A door's file name, for HQ's DOS tools: also what DOS refuses in a
  // name, the dot (the name has its own), and 0xFF, a blank to the eye.
  // Refused codes become "_" there.
  DoorFileName,
  // Text shown on one line (the log, the folder on the closing screen):
  // control codes would act rather than show.
  OneLine,
};

namespace refused_codes_detail {

struct Row {
  CodeUse use;
  std::string_view codes;  // refused besides the ranges below
  bool controls;           // 0x00-0x1F and 0x7F refused
};

inline constexpr Row ROWS[] = {
    {CodeUse::TypedGlyph, std::string_view("\x00\x07\x08\x0A\x0D\x1A\x1B", 7), false},
    {CodeUse::FieldText, "\x07\x0A\x1A", false},
    {CodeUse::FileName, "\\/:", true},
    {CodeUse::DoorFileName, "\\/:\"*+,;<=>?[]|.\xFF", true},
    {CodeUse::OneLine, "", true},
};

inline constexpr std::size_t USES = sizeof ROWS / sizeof ROWS[0];

constexpr std::array<std::array<bool, 256>, USES> table() {
  std::array<std::array<bool, 256>, USES> refused{};
  for (const Row& row : ROWS) {
    auto& of_use = refused[static_cast<std::size_t>(row.use)];
    for (int c = 0; c < 256; ++c) of_use[static_cast<std::size_t>(c)] = row.controls && (c < 0x20 || c == 0x7F);
    for (const char c : row.codes) of_use[static_cast<std::uint8_t>(c)] = true;
  }
  return refused;
}

inline constexpr auto TABLE = table();

}  // namespace refused_codes_detail

// Whether `use` refuses the CP437 `code`.
constexpr bool code_refused(CodeUse use, std::uint8_t code) {
  return refused_codes_detail::TABLE[static_cast<std::size_t>(use)][code];
}

static_assert(code_refused(CodeUse::TypedGlyph, 0) && code_refused(CodeUse::TypedGlyph, 27) &&
              !code_refused(CodeUse::TypedGlyph, 1) && !code_refused(CodeUse::FieldText, 27) &&
              code_refused(CodeUse::DoorFileName, 0xFF) && !code_refused(CodeUse::FileName, 0xFF) &&
              code_refused(CodeUse::OneLine, 0x7F) && !code_refused(CodeUse::OneLine, ' '));
