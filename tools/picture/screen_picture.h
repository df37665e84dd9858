// 80x25 text screens as PNG pictures: the 8x16 IBM VGA font and the VGA
// palette, 640x400 pixels, rendered by libansilove from BinaryText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_model.h"
#include "data/screen_image.h"

// `cells` is 4000 bytes in the screen's own order: character, attribute.
// Empty when rendering fails.
std::vector<std::uint8_t> screen_png(const std::uint8_t* cells);

// An image as draw_screen leaves it: its last cell holding the fixed pair.
std::vector<std::uint8_t> screen_png(const ScreenImage& image);
// The console's model as it stands.
std::vector<std::uint8_t> screen_png(const ScreenModel& model);

// A part of an image, `columns` x `rows` cells from (column, row), 1-based.
// Empty when it does not lie within the screen.
std::vector<std::uint8_t> crop_png(const ScreenImage& image, int column, int row, int columns, int rows);

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
