// The application file: the text the sysop uploads to HQ. Its content is
// fixed byte for byte here and by the header art (data/header_art.h);
// save_application.h decides whether it is written and under which name.
#pragma once

#include <array>
#include <string_view>

#include "data/header_art.h"
#include "form/form_state.h"

// The group's name as it writes it, in CP437.
#define ZARV_GROUP "Z<\xB4RVO"

// Followed on its line by one apostrophe.
inline constexpr std::string_view TITLE_LINE = "                        `\xF9; " ZARV_GROUP " DISTRO APPLY FORM ;\xF9";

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

namespace application_file_checks {
constexpr bool labels_well_formed() {
  for (std::string_view label : FILE_LABELS)
    if (label.size() != 28 || label.substr(0, 6) != "      " || label.back() != ' ') return false;
  return FILE_LABELS.back().find_first_not_of(' ') == std::string_view::npos;
}
}  // namespace application_file_checks

static_assert(application_file_checks::labels_well_formed());
static_assert(TITLE_LINE.size() == 55);
static_assert(CREDIT_INDENT.size() + CREDIT.size() == 56);

// Writes the file's 22 lines, each ending in CR LF, to `file` (created and
// empty); field n's text is fields[n - 1], written byte for byte. Neither
// creates nor closes the file.
void write_application_file(TextFile& file, const std::array<ShortString, FIELD_COUNT>& fields);
