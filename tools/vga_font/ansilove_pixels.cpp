/*
 * Draws cells with libansilove into a PNG in memory, and decodes that PNG with libpng when pixels
 * are wanted. ansilove_picture starts from ansilove_png, so both give the same drawing. A failed
 * drawing yields no bytes, and a failed drawing or decoding leaves the picture 0 by 0.
 */
#include "ansilove_pixels.h"

#include <ansilove.h>
#include <png.h>

std::vector<std::uint8_t> ansilove_png(const std::uint8_t* cells, int count, int columns, int dot_columns) {
  // The context points into this copy, so it must outlive the drawing.
  std::vector<std::uint8_t> copy(cells, cells + 2 * count);
  ansilove_ctx ctx;
  ansilove_options options;
  if (ansilove_init(&ctx, &options) != 0) return {};
  // Our buffer, not a mapped file: maplen 0 keeps ansilove_clean from
  // unmapping it.
  ctx.buffer = copy.data();
  ctx.length = copy.size();
  ctx.maplen = 0;
  options.columns = static_cast<std::int16_t>(columns);
  options.bits = static_cast<std::uint8_t>(dot_columns);
  options.font = ANSILOVE_FONT_CP437;
  std::vector<std::uint8_t> png;
  // The PNG sits in the context's own buffer, so it is copied out before ansilove_clean.
  if (ansilove_binary(&ctx, &options) == 0 && ctx.png.buffer && ctx.png.length > 0)
    png.assign(ctx.png.buffer, ctx.png.buffer + ctx.png.length);
  ansilove_clean(&ctx);
  return png;
}

RgbPicture ansilove_picture(const std::uint8_t* cells, int count, int columns, int dot_columns) {
  const std::vector<std::uint8_t> png = ansilove_png(cells, count, columns, dot_columns);
  RgbPicture picture;
  if (png.empty()) return picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng then converts to three bytes
    // a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      picture.width = static_cast<int>(image.width);
      picture.height = static_cast<int>(image.height);
      picture.pixels.resize(rgb.size() / 3);
      // Rows are packed without padding, so one index runs through them all; bytes FF 80 00 become
      // 0xFF8000.
      for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    png_image_free(&image);
  }
  return picture;
}
