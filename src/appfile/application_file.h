// The application file: the text the sysop uploads to HQ. Its content is
// fixed byte for byte here; save_application.h decides whether it is written
// and under which name.
#pragma once

#include <array>
#include <string_view>

#include "form/form_state.h"

// The group's logo in CP437 block art:
//
//       ▄▄▄▄▄▄▄▄▄▄        ▄▄▄▄▄▄  ▄▄▄▄▄▄▄▄▄▄   ▄▄▄     ▄▄▄    ▄▄▄▄▄▄▄
//       █████████▓       ▄█████▓  ██████████▄  ██▓     ██▓  ▄█████████▄
//             ▄██▓      ▄██▓ ██▓  ██▓     ██▓  ██▓     ██▓  ██▓     ██▓
//           ▄██▓       ▄███▄▄██▓  ███▄▄▄▄▄█▓    ██▓   ██▓   ██▓     ██▓
//         ▄███▄▄▄▄    ▄████████▓  ██▓  ▄██▓      ██▓ ██▓    ███▄▄▄▄▄██▓
//       █████████▓   ██▓     ██▓  ██▓    ███▓     ████▓      ████████▓
//       ░░░░░░░░░░   ░░░     ░░░  ░░░    ░░░░     ░░░░░      ░░░░░░░░░
//       ·  ∙ . ░▒▓▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▓▒░ . ∙  ·
//
// Trailing blanks are part of the lines: the file's length depends on them.
inline constexpr std::array<std::string_view, 8> HEADER_ART{{
    "      \xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC        \xDC\xDC\xDC\xDC\xDC\xDC  "
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC   \xDC\xDC\xDC     \xDC\xDC\xDC    "
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC ",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2       \xDC\xDB\xDB\xDB\xDB\xDB\xB2  "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC  \xDB\xDB\xB2     \xDB\xDB\xB2  "
    "\xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDC   ",
    "            \xDC\xDB\xDB\xB2      \xDC\xDB\xDB\xB2 \xDB\xDB\xB2  \xDB\xDB\xB2     "
    "\xDB\xDB\xB2  \xDB\xDB\xB2     \xDB\xDB\xB2  \xDB\xDB\xB2     \xDB\xDB\xB2  ",
    "          \xDC\xDB\xDB\xB2       \xDC\xDB\xDB\xDB\xDC\xDC\xDB\xDB\xB2  "
    "\xDB\xDB\xDB\xDC\xDC\xDC\xDC\xDC\xDB\xB2    \xDB\xDB\xB2   \xDB\xDB\xB2   "
    "\xDB\xDB\xB2     \xDB\xDB\xB2  ",
    "        \xDC\xDB\xDB\xDB\xDC\xDC\xDC\xDC    \xDC\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2  "
    "\xDB\xDB\xB2  \xDC\xDB\xDB\xB2      \xDB\xDB\xB2 \xDB\xDB\xB2    "
    "\xDB\xDB\xDB\xDC\xDC\xDC\xDC\xDC\xDB\xDB\xB2   ",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2   \xDB\xDB\xB2     \xDB\xDB\xB2  "
    "\xDB\xDB\xB2    \xDB\xDB\xDB\xB2     \xDB\xDB\xDB\xDB\xB2      "
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xB2    ",
    "      \xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0   \xB0\xB0\xB0     \xB0\xB0\xB0  "
    "\xB0\xB0\xB0    \xB0\xB0\xB0\xB0     \xB0\xB0\xB0\xB0\xB0      "
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0    ",
    "      \xFA  \xF9 . \xB0\xB1\xB2"
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC"
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC"
    "\xB2\xB1\xB0 . \xF9  \xFA",
}};

// Followed on its line by one apostrophe.
inline constexpr std::string_view TITLE_LINE =
    "                        `\xF9; Z<\xB4RVO DISTRO APPLY FORM ;\xF9";

// One label per answer line, in file order; the date line carries fields 2-4,
// the last label stands in front of the second Groups/Affiliations line.
inline constexpr std::array<std::string_view, 10> FILE_LABELS{{
    "      Sysop Handle        : ",
    "      Date Of Birth       : ",
    "      City                : ",
    "      Country             : ",
    "      Boardname           : ",
    "      Boardnumber         : ",
    "      Modem Speed         : ",
    "      Average Callers     : ",
    "      Groups/Affiliations : ",
    "                            ",
}};

// The author's credit, the file's last line (23 columns in) and the closing
// screen's first.
inline constexpr std::string_view CREDIT = "Coded By Embers QuIlLoNe ........";
inline constexpr std::string_view CREDIT_INDENT = "                       ";

inline constexpr int APPLICATION_FILE_LINES = 22;

namespace application_file_checks {
inline constexpr std::array<std::size_t, 8> HEADER_LENGTHS{68, 72, 71, 71, 72, 72, 72, 72};

constexpr bool is_art_character(char c, bool last_line) {
  const auto u = static_cast<unsigned char>(c);
  if (u == ' ' || u == 0xB0 || u == 0xB1 || u == 0xB2 || u == 0xDB || u == 0xDC) return true;
  return last_line && (u == '.' || u == 0xF9 || u == 0xFA);
}
constexpr bool header_art_well_formed() {
  for (std::size_t i = 0; i < HEADER_ART.size(); ++i) {
    const std::string_view line = HEADER_ART[i];
    if (line.size() != HEADER_LENGTHS[i]) return false;
    const std::size_t lead = line.find_first_not_of(' ');
    if (lead < 6 || lead > 14) return false;
    for (char c : line)
      if (!is_art_character(c, i == HEADER_ART.size() - 1)) return false;
  }
  return true;
}
constexpr bool labels_well_formed() {
  for (std::string_view label : FILE_LABELS)
    if (label.size() != 28 || label.substr(0, 6) != "      " || label.back() != ' ') return false;
  return FILE_LABELS.back().find_first_not_of(' ') == std::string_view::npos;
}
}  // namespace application_file_checks

static_assert(application_file_checks::header_art_well_formed());
static_assert(application_file_checks::labels_well_formed());
static_assert(TITLE_LINE.size() == 55);
static_assert(CREDIT_INDENT.size() + CREDIT.size() == 56);

// Writes the file's 22 lines, each ending in CR LF, to `file` (created and
// empty); field n's text is fields[n - 1], written byte for byte. Neither
// creates nor closes the file.
void write_application_file(TextFile& file, const std::array<ShortString, FIELD_COUNT>& fields);
