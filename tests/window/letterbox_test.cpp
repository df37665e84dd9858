// The picture's place and scaling in windows of any size.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "window/letterbox.h"

namespace {

// The window is k times 720x540 with the largest k that fits both 80% of the width and 80% of the
// height, but k is at least 1 even where that does not fit. The border is exact: 1800 gives 1440
// and so k = 2, while 1799 gives 1439.2 and falls back to k = 1.
TEST(Letterbox, DefaultWindowIsTheLargestMultipleOf720x540In80PercentOfTheDisplay) {
  struct Case {
    WindowSize display, window;
  };
  const Case cases[] = {
      {{1920, 1080}, {720, 540}},    // 1536x864: twice 540 is too tall
      {{2560, 1440}, {1440, 1080}},  // 2048x1152
      {{3840, 2160}, {2160, 1620}},  // 3072x1728: three times
      {{1800, 1350}, {1440, 1080}},  // exactly twice in 80%
      {{1799, 1350}, {720, 540}},
      {{1024, 768}, {720, 540}},
      {{800, 600}, {720, 540}},  // 640x480: less than once, still 720x540
      {{0, 0}, {720, 540}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_window_size(c.display), c.window) << c.display.width << "x" << c.display.height;
}

// The tighter side decides and the other is rounded down: in 1001x700 the width is 700 * 4 / 3 =
// 933, and the 68 columns left over put 34 before the picture. In 1x1 the picture keeps one pixel,
// though three quarters of 1 would round to 0.
TEST(Letterbox, PictureIsTheLargest4To3AreaCentredInTheWindow) {
  struct Case {
    WindowSize window;
    PixelRect picture;
  };
  const Case cases[] = {
      {{720, 540}, {0, 0, 720, 540}},      {{1440, 1080}, {0, 0, 1440, 1080}},
      {{1920, 1080}, {240, 0, 1440, 1080}}, {{800, 800}, {0, 100, 800, 600}},
      {{1001, 700}, {34, 0, 933, 700}},    {{700, 1001}, {0, 238, 700, 525}},
      {{1, 1}, {0, 0, 1, 1}},               {{0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Letterbox(c.window).picture(), c.picture) << c.window.width << "x" << c.window.height;
}

// Every picture pixel, at its centre in the window, shows its own colour:
// the window pixel under the centre takes it as its source.
TEST(Letterbox, EveryPicturePixelKeepsItsColourAtItsCentre) {
  // Mixes whole multiples of 720x540 with sizes that scale unevenly, such as 731x549, where just a
  // few columns are doubled and a rounding slip would show.
  for (const WindowSize size : {WindowSize{720, 540}, WindowSize{1440, 1080}, WindowSize{1920, 1080},
                                WindowSize{1001, 777}, WindowSize{2880, 2160}, WindowSize{731, 549}}) {
    const Letterbox box(size);
    const PixelRect p = box.picture();
    for (int sx = 0; sx < VGA_WIDTH; ++sx) {
      // Counts in half pixels to stay in integers. With 720 source columns in a picture 1440 wide,
      // column 5 has its centre at 11 * 1440 / 1440 = 11, and source_x(11) must lead back to 5.
      const int x = p.x + static_cast<int>((2LL * sx + 1) * p.width / (2 * VGA_WIDTH));
      ASSERT_EQ(box.source_x(x), sx) << size.width << "x" << size.height << " column " << sx;
    }
    for (int sy = 0; sy < VGA_HEIGHT; ++sy) {
      const int y = p.y + static_cast<int>((2LL * sy + 1) * p.height / (2 * VGA_HEIGHT));
      ASSERT_EQ(box.source_y(y), sy) << size.width << "x" << size.height << " row " << sy;
    }
  }
}

TEST(Letterbox, ScalingAPartDrawsWhatScalingTheWholeDrawsThere) {
  std::vector<std::uint32_t> picture(VGA_PIXELS);
  // The multiplier is odd, so the low 24 bits differ for different i below 2^24. No two picture
  // pixels share a colour, and a pixel taken from the wrong place cannot pass unnoticed.
  for (int i = 0; i < VGA_PIXELS; ++i) picture[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const Letterbox box({1001, 777});
  const WindowSize w = box.window();
  std::vector<std::uint32_t> whole(static_cast<std::size_t>(w.width) * w.height, 0xDEAD);
  EXPECT_EQ(box.scale(picture, {0, 0, VGA_WIDTH, VGA_HEIGHT}, whole.data(), w.width), box.picture());
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) {
      const PixelRect p = box.picture();
      const bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
      const std::uint32_t got = whole[static_cast<std::size_t>(y) * w.width + x];
      if (inside)
        ASSERT_EQ(got, picture[box.source_y(y) * VGA_WIDTH + box.source_x(x)]) << x << "," << y;
      else
        ASSERT_EQ(got, 0xDEADu) << "the bars are left alone: " << x << "," << y;
    }

  // One cell, scaled alone into a fresh window: exactly its own pixels.
  const PixelRect cell{9 * 9, 3 * 16, 9, 16};
  // Has the same size and row length as the whole drawing, so one index addresses the same window
  // pixel in both.
  std::vector<std::uint32_t> part(whole.size(), 0xDEAD);
  const PixelRect area = box.scale(picture, cell, part.data(), w.width);
  EXPECT_EQ(area, box.window_area(cell));
  for (int y = 0; y < w.height; ++y)
    for (int x = 0; x < w.width; ++x) {
      const bool inside = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
      const std::size_t i = static_cast<std::size_t>(y) * w.width + x;
      ASSERT_EQ(part[i], inside ? whole[i] : 0xDEADu) << x << "," << y;
      if (inside) {
        // The area must not reach into a neighbouring cell: a pixel whose source lies next door
        // would be redrawn by an update that is not about it.
        ASSERT_GE(box.source_x(x), cell.x);
        ASSERT_LT(box.source_x(x), cell.x + cell.width);
        ASSERT_GE(box.source_y(y), cell.y);
        ASSERT_LT(box.source_y(y), cell.y + cell.height);
      }
    }
}

}  // namespace
