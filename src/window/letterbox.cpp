#include "window/letterbox.h"

#include <algorithm>

namespace {

// Window pixel i of `shown` ones takes the source pixel under its centre,
// (i + 1/2) * source / shown, in whole numbers so that no rounding of
// floating point moves an edge.
std::vector<int> nearest_map(int shown, int source) {
  std::vector<int> map(static_cast<std::size_t>(std::max(shown, 0)));
  for (int i = 0; i < shown; ++i)
    map[i] = static_cast<int>((static_cast<long long>(2 * i + 1) * source) / (2LL * shown));
  return map;
}

// The window pixels [first, end) whose source falls in [from, to).
void span_of(const std::vector<int>& map, int from, int to, int& first, int& end) {
  first = static_cast<int>(std::lower_bound(map.begin(), map.end(), from) - map.begin());
  end = static_cast<int>(std::lower_bound(map.begin(), map.end(), to) - map.begin());
}

}  // namespace

WindowSize default_window_size(WindowSize display) {
  const int across = display.width * 4 / 5 / VGA_SHOWN_WIDTH;
  const int down = display.height * 4 / 5 / VGA_SHOWN_HEIGHT;
  const int times = std::max(1, std::min(across, down));
  return {VGA_SHOWN_WIDTH * times, VGA_SHOWN_HEIGHT * times};
}

Letterbox::Letterbox(WindowSize window) : window_(window) {
  const int w = std::max(window.width, 0);
  const int h = std::max(window.height, 0);
  int width = w, height = h;
  // Wider than 4:3: bars left and right; else above and below. Rounded to
  // the nearest pixel.
  if (static_cast<long long>(w) * 3 > static_cast<long long>(h) * 4)
    width = std::min(w, static_cast<int>((static_cast<long long>(h) * 8 + 3) / 6));
  else
    height = std::min(h, static_cast<int>((static_cast<long long>(w) * 6 + 4) / 8));
  picture_ = {(w - width) / 2, (h - height) / 2, width, height};
  source_x_ = nearest_map(width, VGA_WIDTH);
  source_y_ = nearest_map(height, VGA_HEIGHT);
}

PixelRect Letterbox::window_area(const PixelRect& source) const {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  span_of(source_x_, source.x, source.x + source.width, x0, x1);
  span_of(source_y_, source.y, source.y + source.height, y0, y1);
  if (x1 <= x0 || y1 <= y0) return {};
  return {picture_.x + x0, picture_.y + y0, x1 - x0, y1 - y0};
}

PixelRect Letterbox::scale(std::span<const std::uint32_t> picture, const PixelRect& source,
                           std::uint32_t* window_pixels, int pitch) const {
  const PixelRect area = window_area(source);
  const int* sx = source_x_.data() + (area.x - picture_.x);
  for (int y = 0; y < area.height; ++y) {
    const int window_y = area.y + y;
    const std::uint32_t* from = picture.data() + static_cast<std::size_t>(source_y(window_y)) * VGA_WIDTH;
    std::uint32_t* to = window_pixels + static_cast<std::size_t>(window_y) * pitch + area.x;
    if (y > 0 && source_y(window_y) == source_y(window_y - 1)) {
      std::copy(to - pitch, to - pitch + area.width, to);  // the same picture row again
      continue;
    }
    for (int x = 0; x < area.width; ++x) to[x] = from[sx[x]];
  }
  return area;
}
