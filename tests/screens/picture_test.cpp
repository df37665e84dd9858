// The picture tool's renderer: a 640x400 PNG, 80 columns of 8x16 cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/screen_model.h"
#include "screen_picture.h"

namespace {

// Each of the upper bytes is widened to 32 bits before its shift, so a top byte of 0x80 or more
// cannot overflow an int; 00 00 02 80 reads as 640.
std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
         b[at + 3];
}

TEST(ScreenPicture, ImagesAndTheLiveModelBecome640By400Pngs) {
  ScreenModel model;
  model.at(80, 25) = Cell{219, 0x4E};
  for (const auto& png : {screen_png(FORM_SCREEN), screen_png(CONDITIONS_SCREEN), screen_png(model)}) {
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // Past the 8 signature bytes stand the first chunk's length and type, 4 bytes each, so the
    // width begins at 16 and the height at 20.
    EXPECT_EQ(big_endian(png, 16), 640u) << "80 columns of 8 pixels";
    EXPECT_EQ(big_endian(png, 20), 400u) << "25 rows of 16 pixels";
  }
}

}  // namespace
