// vga_font OUT.h: the IBM VGA 8x16 ROM font as libansilove draws it (its
// CP437 80x25 font), as a C++ header of 256 glyphs x 16 rows, bit 7 the
// leftmost dot. libansilove keeps its font inside the library, so each
// glyph is read back from its own drawing: white on black, 8 dots wide.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "ansilove_pixels.h"

namespace {

constexpr int GLYPHS = 256;
constexpr int GLYPH_ROWS = 16;
constexpr int GRID_COLUMNS = 16;
constexpr std::uint8_t WHITE_ON_BLACK = 0x0F;
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t WHITE = 0xFFFFFF;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vga_font OUT.h\n";
    return 2;
  }
  std::uint8_t cells[2 * GLYPHS];
  for (int code = 0; code < GLYPHS; ++code) {
    cells[2 * code] = static_cast<std::uint8_t>(code);
    cells[2 * code + 1] = WHITE_ON_BLACK;
  }
  const RgbPicture picture = ansilove_picture(cells, GLYPHS, GRID_COLUMNS, 8);
  if (picture.width != GRID_COLUMNS * 8 || picture.height != GLYPHS / GRID_COLUMNS * GLYPH_ROWS) {
    std::cerr << "vga_font: libansilove did not draw the 16x16 glyph grid (got " << picture.width << "x"
              << picture.height << ")\n";
    return 1;
  }

  std::uint8_t font[GLYPHS][GLYPH_ROWS] = {};
  for (int code = 0; code < GLYPHS; ++code) {
    const int left = code % GRID_COLUMNS * 8;
    const int top = code / GRID_COLUMNS * GLYPH_ROWS;
    for (int y = 0; y < GLYPH_ROWS; ++y)
      for (int x = 0; x < 8; ++x) {
        const std::uint32_t rgb = picture.at(left + x, top + y);
        if (rgb != BLACK && rgb != WHITE) {
          std::cerr << "vga_font: glyph " << code << " has a dot that is neither white nor black\n";
          return 1;
        }
        if (rgb == WHITE) font[code][y] |= static_cast<std::uint8_t>(0x80 >> x);
      }
  }
  // The blank and the full block say whether the grid was read right.
  for (int y = 0; y < GLYPH_ROWS; ++y)
    if (font[0x20][y] != 0x00 || font[0xDB][y] != 0xFF) {
      std::cerr << "vga_font: the blank or the full block is not what it should be\n";
      return 1;
    }

  std::ofstream out(argv[1]);
  out << "// Made by tools/vga_font from libansilove's CP437 80x25 font; do not edit.\n"
         "#pragma once\n\n#include <array>\n#include <cstdint>\n\n"
         "// 256 glyphs of 16 rows, top row first; bit 7 is the leftmost of the 8 dots.\n"
         "inline constexpr std::array<std::uint8_t, "
      << GLYPHS * GLYPH_ROWS << "> VGA_FONT_8X16{\n";
  for (int code = 0; code < GLYPHS; ++code) {
    out << "    ";
    for (int y = 0; y < GLYPH_ROWS; ++y) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X,", font[code][y]);
      out << hex;
    }
    out << "  // " << code << "\n";
  }
  out << "};\n";
  out.close();
  if (!out) {
    std::cerr << "vga_font: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
