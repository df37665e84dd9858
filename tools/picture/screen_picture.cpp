#include "screen_picture.h"

#include <ansilove.h>

#include <array>
#include <fstream>

std::vector<std::uint8_t> screen_png(const std::uint8_t* cells) {
  std::array<std::uint8_t, SCREEN_IMAGE_BYTES> copy;
  for (int i = 0; i < SCREEN_IMAGE_BYTES; ++i) copy[i] = cells[i];
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return {};
  // The buffer is ours, not mapped from a file: maplen 0 keeps
  // ansilove_clean from unmapping it.
  ctx.buffer = copy.data();
  ctx.length = copy.size();
  ctx.maplen = 0;
  options.columns = 80;
  options.bits = 8;
  options.font = ANSILOVE_FONT_CP437;
  std::vector<std::uint8_t> png;
  if (ansilove_binary(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0)
    png.assign(ctx.png.buffer, ctx.png.buffer + ctx.png.length);
  ansilove_clean(&ctx);
  return png;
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
