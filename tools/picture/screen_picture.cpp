/*
 * Turns character and attribute cells into PNG bytes and writes bytes to disk. The screen_png
 * overloads for an image and a model each build a full cell array and pass it to the raw-cell one.
 * That overload and crop_png both end in cells_png, so the 8-dot cell width is set in one place.
 */
#include "screen_picture.h"

#include "ansilove_pixels.h"

#include <array>
#include <fstream>

std::vector<std::uint8_t> cells_png(const std::uint8_t* cells, int columns, int rows) {
  return ansilove_png(cells, columns * rows, columns, 8);
}

std::vector<std::uint8_t> screen_png(const std::uint8_t* cells) {
  return cells_png(cells, SCREEN_COLUMNS, SCREEN_ROWS);
}

std::vector<std::uint8_t> crop_png(const ScreenImage& image, int column, int row, int columns, int rows) {
  // Both edges are inclusive: 16 columns from column 65 end at 80 and pass, from 66 they end at 81
  // and give an empty result.
  if (column < 1 || row < 1 || columns < 1 || rows < 1 || column + columns - 1 > SCREEN_COLUMNS ||
      row + rows - 1 > SCREEN_ROWS)
    return {};
  std::vector<std::uint8_t> cells;
  for (int y = row; y < row + rows; ++y) {
    // Byte offset of the row's first wanted cell, at two bytes a cell: column 53 of row 1 gives 2
    // * (0 * 80 + 52) = 104.
    const int from = 2 * ((y - 1) * SCREEN_COLUMNS + column - 1);
    cells.insert(cells.end(), image.bytes.begin() + from, image.bytes.begin() + from + 2 * columns);
  }
  return cells_png(cells.data(), columns, rows);
}

std::vector<std::uint8_t> screen_png(const ScreenImage& image) {
  std::array<std::uint8_t, SCREEN_IMAGE_BYTES> cells = image.bytes;
  cells[SCREEN_IMAGE_BYTES - 2] = image.last_character;
  cells[SCREEN_IMAGE_BYTES - 1] = image.last_attribute;
  return screen_png(cells.data());
}

std::vector<std::uint8_t> screen_png(const ScreenModel& model) {
  std::array<std::uint8_t, SCREEN_IMAGE_BYTES> cells;
  for (int k = 0; k < SCREEN_CELLS; ++k) {
    cells[2 * k] = model.cells[k].character;
    cells[2 * k + 1] = model.cells[k].attribute;
  }
  return screen_png(cells.data());
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
