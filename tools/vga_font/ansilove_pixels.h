// Text screens drawn by libansilove from BinaryText (character, attribute
// pairs) with its IBM PC 80x25 font, as PNG or read back as RGB pixels. The
// window's font is taken from here at build time, its renderer is held
// against it in the tests, and the README's pictures are drawn by it.
#pragma once

#include <cstdint>
#include <vector>

struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row-major; empty when drawing failed

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// `cells` holds `count` (character, attribute) pairs, `columns` to a row;
// `dot_columns` is 8 or 9, the width of a character cell. The PNG as
// libansilove writes it; empty when drawing failed.
std::vector<std::uint8_t> ansilove_png(const std::uint8_t* cells, int count, int columns, int dot_columns);

RgbPicture ansilove_picture(const std::uint8_t* cells, int count, int columns, int dot_columns);
