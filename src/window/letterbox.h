// Where the 720x400 picture goes in a window of any size, and how it is
// scaled there: at 4:3, as a monitor showed the VGA's text mode, centred on
// black, each window pixel taking the picture pixel under its centre
// (nearest neighbour), so every picture pixel keeps its exact colour at its
// own centre. Pure: no SDL.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "window/vga_text.h"

inline constexpr int VGA_SHOWN_WIDTH = 720;   // the 4:3 shape at 1x: 720x540
inline constexpr int VGA_SHOWN_HEIGHT = 540;

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The window's first size on a display of that size: the largest multiple
// of 720x540 that fits in 80% of it, and 720x540 at the least.
WindowSize default_window_size(WindowSize display);

class Letterbox {
 public:
  // For a window of `window` pixels (its real pixels, on HiDPI too).
  explicit Letterbox(WindowSize window = {VGA_SHOWN_WIDTH, VGA_SHOWN_HEIGHT});

  WindowSize window() const { return window_; }
  // The picture's place in the window; the rest is black.
  PixelRect picture() const { return picture_; }

  // The picture pixel a window pixel of the picture's area shows.
  int source_x(int window_x) const { return source_x_[window_x - picture_.x]; }
  int source_y(int window_y) const { return source_y_[window_y - picture_.y]; }

  // The window pixels that show the picture's `source` area.
  PixelRect window_area(const PixelRect& source) const;

  // Draws the picture's `source` area into `window_pixels` (the window's
  // pixels, `pitch` pixels to a row) and returns where it went.
  PixelRect scale(std::span<const std::uint32_t> picture, const PixelRect& source, std::uint32_t* window_pixels,
                  int pitch) const;

 private:
  WindowSize window_;
  PixelRect picture_;
  std::vector<int> source_x_;
  std::vector<int> source_y_;
};
