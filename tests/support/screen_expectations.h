// What the end-to-end tests expect to see, shared by the terminal and the
// door runs: a screen image cell by cell, and the .DIS file of the sample
// application they type.
#pragma once

#include <string>
#include <string_view>

#include "appfile/application_file.h"
#include "console/cp437.h"
#include "console/vga_palette.h"
#include "data/screen_image.h"
#include "support/pty_terminal.h"

// Cells of a terminal (anything with `cell(column, row)`) that differ from
// the image, as " column,row" notes; blanks are compared by background only.
// The image's rows from_row..to_row are on the terminal `rows_up` rows
// higher (1 for a view of 24 rows without the top one).
template <typename Terminal>
std::string differences(const Terminal& t, const ScreenImage& image, int from_row, int to_row, int rows_up = 0) {
  std::string out;
  for (int row = from_row; row <= to_row; ++row)
    for (int column = 1; column <= 80; ++column) {
      const int k = (row - 1) * 80 + column - 1;
      std::uint8_t c = image.bytes[2 * k];
      std::uint8_t a = image.bytes[2 * k + 1];
      if (k == 1999) {
        c = image.last_character;
        a = image.last_attribute;
      }
      const TermCell cell = t.cell(column, row - rows_up);
      std::string glyph;
      append_utf8(glyph, cp437_to_unicode(c));
      const bool blank = c == ' ' || c == 0;
      const bool same = cell.text == (blank ? " " : glyph) && cell.bg == VGA_PALETTE[(a >> 4) & 7] &&
                        (blank || cell.fg == VGA_PALETTE[a & 15]);
      if (!same) out += " " + std::to_string(column) + "," + std::to_string(row);
    }
  return out;
}

// The .DIS file around its answer lines (each with its label and CR LF).
inline std::string application_file_of(std::string_view answer_lines) {
  std::string expected;
  for (std::string_view line : HEADER_ART) expected += std::string(line) + "\r\n";
  expected += "                        `\xF9; Z<\xB4RVO DISTRO APPLY FORM ;\xF9'\r\n\r\n";
  expected += answer_lines;
  expected += "\r\n                       Coded By Embers QuIlLoNe ........\r\n";
  return expected;
}

// The file the sample answers (Embers of Rotterdam, "Café Bar BBS", …) give.
inline std::string sample_application_file() {
  return application_file_of(
      "      Sysop Handle        : Embers\r\n"
      "      Date Of Birth       : 12/05/70\r\n"
      "      City                : Rotterdam\r\n"
      "      Country             : Netherlands\r\n"
      "      Boardname           : Caf\x82 Bar BBS\r\n"
      "      Boardnumber         : +31-20-555-0199\r\n"
      "      Modem Speed         : 28800 bps\r\n"
      "      Average Callers     : About 40\r\n"
      "      Groups/Affiliations : Zarvo\r\n"
      "                            None\r\n");
}

// ... and those up to the Boardname alone, the rest left empty.
inline std::string short_sample_application_file() {
  return application_file_of(
      "      Sysop Handle        : Embers\r\n"
      "      Date Of Birth       : 12/05/70\r\n"
      "      City                : Rotterdam\r\n"
      "      Country             : Netherlands\r\n"
      "      Boardname           : Caf\x82 Bar BBS\r\n"
      "      Boardnumber         : \r\n"
      "      Modem Speed         : \r\n"
      "      Average Callers     : \r\n"
      "      Groups/Affiliations : \r\n"
      "                            \r\n");
}
