// The window's picture of the text screen, held pixel for pixel against
// libansilove's drawing of the same 4000 bytes in its 9-dot mode; the
// cursor and the blinking on the display's 70 Hz clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ansilove_pixels.h"
#include "console/screen_model.h"
#include "console/vga_palette.h"
#include "data/screen_image.h"
#include "window/vga_text.h"

namespace {

using ScreenBytes = std::array<std::uint8_t, SCREEN_IMAGE_BYTES>;
using Pixels = std::array<std::uint32_t, VGA_PIXELS>;

// Takes the screen memory's layout apart: the character of cell k is at byte 2k, its attribute at
// 2k + 1. The cursor keeps the model's initial place and shape.
ScreenModel model_of(const ScreenBytes& bytes) {
  ScreenModel m;
  for (int k = 0; k < SCREEN_CELLS; ++k) m.cells[k] = Cell{bytes[2 * k], bytes[2 * k + 1]};
  return m;
}

// The image holds its last cell apart from its bytes, so the cell is put into the final two bytes
// here, on a copy, to get a complete screen.
ScreenBytes image_bytes(const ScreenImage& image) {
  ScreenBytes b = image.bytes;
  b[SCREEN_IMAGE_BYTES - 2] = image.last_character;
  b[SCREEN_IMAGE_BYTES - 1] = image.last_attribute;
  return b;
}

// Calls cell_at with the cell's index from 0 in reading order. The callers cut the index to a
// byte, so their codes start again after 256 cells.
ScreenBytes screen_where(const std::function<Cell(int)>& cell_at) {
  ScreenBytes b{};
  for (int k = 0; k < SCREEN_CELLS; ++k) {
    const Cell c = cell_at(k);
    b[2 * k] = c.character;
    b[2 * k + 1] = c.attribute;
  }
  return b;
}

Pixels render(const ScreenModel& model, VgaPhase phase) {
  Pixels p{};
  render_vga(model, phase, p);
  return p;
}

// A picture of another size is reported and a black one returned, so the copy never runs past the
// array. ADD_FAILURE is used because gtest's fatal assertions need a function that returns void.
Pixels ansilove(const ScreenBytes& bytes) {
  const RgbPicture picture = ansilove_picture(bytes.data(), SCREEN_CELLS, SCREEN_COLUMNS, 9);
  Pixels p{};
  if (picture.width == VGA_WIDTH && picture.height == VGA_HEIGHT)
    std::copy(picture.pixels.begin(), picture.pixels.end(), p.begin());
  else
    ADD_FAILURE() << "libansilove drew " << picture.width << "x" << picture.height;
  return p;
}

// Empty when equal; else where the first difference is.
std::string first_difference(const Pixels& got, const Pixels& wanted) {
  for (int i = 0; i < VGA_PIXELS; ++i) {
    if (got[i] == wanted[i]) continue;
    const int x = i % VGA_WIDTH, y = i / VGA_WIDTH;
    char text[160];
    std::snprintf(text, sizeof text, "pixel %d,%d (column %d, row %d, dot %d, line %d): %06X, wanted %06X", x, y,
                  x / VGA_CELL_WIDTH + 1, y / VGA_CELL_HEIGHT + 1, x % VGA_CELL_WIDTH, y % VGA_CELL_HEIGHT,
                  got[i], wanted[i]);
    return text;
  }
  // The tests compare this with "", so a failure prints one place instead of two whole pictures.
  return {};
}

// A start of 0x20 has bit 5 set, which switches the PC's text cursor off. The model is passed by
// value, so the caller's keeps its cursor.
ScreenModel without_cursor(ScreenModel m) {
  m.cursor_start = 0x20;
  m.cursor_end = 0x00;
  return m;
}

struct ScreenCase {
  const char* name;
  ScreenBytes bytes;
};

// --- the picture against libansilove -------------------------------------------

TEST(VgaText, EveryCodeAndAttributeIsDrawnAsLibansiloveDrawsIt) {
  // The attributes stay below 0x80, so no cell made here blinks. In the mixed case k * 7 runs
  // through all 256 codes, since 7 has no factor in common with 256.
  const ScreenCase cases[] = {
      {"all 256 codes, light grey on black", screen_where([](int k) { return Cell{std::uint8_t(k), 0x07}; })},
      {"all 256 codes, white on blue", screen_where([](int k) { return Cell{std::uint8_t(k), 0x1F}; })},
      {"all 256 codes, yellow on red", screen_where([](int k) { return Cell{std::uint8_t(k), 0x4E}; })},
      {"all 256 codes, black on light grey", screen_where([](int k) { return Cell{std::uint8_t(k), 0x70}; })},
      {"all 256 codes, brown on cyan", screen_where([](int k) { return Cell{std::uint8_t(k), 0x36}; })},
      {"every attribute without blink, codes mixed",
       screen_where([](int k) { return Cell{std::uint8_t(k * 7), std::uint8_t(k % 128)}; })},
      {"the form screen", image_bytes(FORM_SCREEN)},
      {"the conditions screen", image_bytes(CONDITIONS_SCREEN)},
  };
  for (const ScreenCase& c : cases) {
    const ScreenModel model = without_cursor(model_of(c.bytes));
    // Both phases must give the same picture: with the cursor off and no blinking cell, the clock
    // has nothing to change.
    for (const VgaPhase phase : {VgaPhase{true, true}, VgaPhase{false, false}})
      EXPECT_EQ(first_difference(render(model, phase), ansilove(c.bytes)), "") << c.name;
  }
}

TEST(VgaText, NinthColumnRepeatsTheEighthOnlyForTheLineGraphics) {
  const ScreenModel model = without_cursor(model_of(screen_where([](int k) { return Cell{std::uint8_t(k), 0x1F}; })));
  const Pixels p = render(model, {});
  const std::uint32_t blue = VGA_PALETTE[1];
  int joined = 0;
  for (int code = 0; code < 256; ++code) {
    // With 80 columns, code 200 stands in column 40 of row 2, counted from 0, so its cell begins
    // at pixel 360,32.
    const int left = code % SCREEN_COLUMNS * VGA_CELL_WIDTH, top = code / SCREEN_COLUMNS * VGA_CELL_HEIGHT;
    const bool line_graphics = code >= 0xC0 && code <= 0xDF;
    for (int line = 0; line < VGA_CELL_HEIGHT; ++line) {
      const std::uint32_t eighth = p[(top + line) * VGA_WIDTH + left + 7];
      const std::uint32_t ninth = p[(top + line) * VGA_WIDTH + left + 8];
      ASSERT_EQ(ninth, line_graphics ? eighth : blue) << "code " << code << ", line " << line;
      // Counts the lit ninth dots. Without this the loop would also pass if the line graphics were
      // drawn blank, because then both dots are background.
      joined += line_graphics && ninth != blue;
    }
  }
  EXPECT_GT(joined, 0) << "some line-drawing glyph reaches its eighth dot";
}

TEST(VgaText, BlinkingCellsShowAndHideTheirCharacterOverTheirBackground) {
  // The attribute runs through all 256 values, so bit 7, the blink bit, is met with many pairs of
  // colours.
  const ScreenBytes bytes = screen_where([](int k) { return Cell{std::uint8_t(k * 3 + 1), std::uint8_t(k)}; });
  ScreenBytes shown = bytes, hidden = bytes;
  for (int k = 0; k < SCREEN_CELLS; ++k) {
    // The expected pictures are built without the blink bit: 0x9E becomes 0x1E, yellow on blue. In
    // the hidden one a space takes the character's place, which leaves the cell's blue background.
    shown[2 * k + 1] &= 0x7F;
    hidden[2 * k + 1] &= 0x7F;
    if (bytes[2 * k + 1] & 0x80) hidden[2 * k] = ' ';
  }
  const ScreenModel model = without_cursor(model_of(bytes));
  EXPECT_EQ(first_difference(render(model, {true, true}), ansilove(shown)), "") << "shown";
  EXPECT_EQ(first_difference(render(model, {true, false}), ansilove(hidden)), "") << "hidden";
}

// --- the cursor ------------------------------------------------------------------

TEST(VgaText, CursorIsScanLines13And14InTheCellsForeground) {
  // Attributes 0x1E, 0x1F and 0x20 take turns, so neighbouring cells have different foregrounds
  // and a cursor coloured from the wrong cell fails.
  ScreenModel model = model_of(screen_where([](int k) { return Cell{std::uint8_t(k), std::uint8_t(0x1E + k % 3)}; }));
  model.column = 17;
  model.row = 9;
  const Cell under = model.at(17, 9);
  const Pixels plain = render(without_cursor(model), {});
  const Pixels lit = render(model, {true, true});
  for (int y = 0; y < VGA_HEIGHT; ++y)
    for (int x = 0; x < VGA_WIDTH; ++x) {
      // The model counts columns and rows from 1, the pixels from 0: column 17, row 9 is cell
      // 16,8. The cursor's two lines are therefore y = 141 and 142.
      const bool in_cell = x / VGA_CELL_WIDTH == 16 && y / VGA_CELL_HEIGHT == 8;
      const int line = y % VGA_CELL_HEIGHT;
      const std::uint32_t wanted =
          in_cell && line >= 13 && line <= 14 ? VGA_PALETTE[under.attribute & 15] : plain[y * VGA_WIDTH + x];
      ASSERT_EQ(lit[y * VGA_WIDTH + x], wanted) << "pixel " << x << "," << y;
    }
  EXPECT_EQ(first_difference(render(model, {false, true}), plain), "") << "in its dark phase";
  EXPECT_EQ(first_difference(render(without_cursor(model), {true, true}), plain), "") << "hidden";
}

// --- the 70 Hz clock --------------------------------------------------------------

TEST(VgaText, CursorBlinksEvery8FramesAndTextEvery16) {
  // Frame n of the 70 Hz display starts at n * 1000 / 70 ms.
  struct Moment {
    std::uint64_t ms;
    // The first flag is the cursor's, the second the blinking text's; true means shown.
    VgaPhase phase;
    std::uint64_t next_change_ms;
  };
  // A change falls on the first whole millisecond inside the new frame: frame 8 starts at 114.29
  // ms, so 114 is still the old phase and 115 the new one. At 7000 ms the display is in frame 490:
  // 490 / 8 = 61 is odd, so the cursor is dark; 490 / 16 = 30 is even, so the text shows. The next
  // change is frame 496, at 7086 ms.
  const Moment moments[] = {
      {0, {true, true}, 115},     {114, {true, true}, 115},    {115, {false, true}, 229},
      {228, {false, true}, 229},  {229, {true, false}, 343},   {342, {true, false}, 343},
      {343, {false, false}, 458}, {457, {false, false}, 458},  {458, {true, true}, 572},
      {1000, {true, true}, 1029}, {1029, {false, true}, 1143},  {7000, {false, true}, 7086},
  };
  for (const Moment& m : moments) {
    EXPECT_EQ(vga_phase(m.ms), m.phase) << m.ms << " ms";
    EXPECT_EQ(vga_next_phase_change_ms(m.ms), m.next_change_ms) << m.ms << " ms";
  }
}

// --- drawing only what changed --------------------------------------------------------

TEST(VgaText, ScreenRedrawsOnlyWhatChangedAndStaysEqualToAWholeRender) {
  ScreenModel model = model_of(image_bytes(FORM_SCREEN));
  model.column = 13;
  model.row = 9;
  // Remembers what it last drew, so the steps below build on one another and their order matters.
  VgaScreen screen;
  // Holds the model by reference and so sees the later changes. A cell that update failed to
  // report as changed would leave old pixels here.
  const auto matches_whole = [&](VgaPhase phase) {
    return std::equal(screen.pixels().begin(), screen.pixels().end(), render(model, phase).begin());
  };

  EXPECT_EQ(screen.update(model, {}).size(), std::size_t(SCREEN_ROWS)) << "the first update draws everything";
  EXPECT_TRUE(matches_whole({}));
  EXPECT_TRUE(screen.update(model, {}).empty()) << "nothing changed";
  // The cursor alone counts as blinking; the form has no blinking cell, as the last steps show.
  EXPECT_TRUE(screen.anything_blinks());

  // Two cells of a row and one of another: one run per row.
  model.at(20, 5) = Cell{'A', 0x0A};
  // Columns 20 and 24 are joined into one run of five cells from pixel 19 * 9, the three unchanged
  // ones between them included.
  model.at(24, 5) = Cell{'B', 0x0A};
  model.at(2, 20) = Cell{'C', 0x8C};
  EXPECT_EQ(screen.update(model, {}), (std::vector<PixelRect>{{19 * 9, 4 * 16, 5 * 9, 16}, {1 * 9, 19 * 16, 9, 16}}));
  EXPECT_TRUE(matches_whole({}));

  // The cursor's dark phase redraws its cell; the text's the blinking one.
  EXPECT_EQ(screen.update(model, {false, true}), (std::vector<PixelRect>{{12 * 9, 8 * 16, 9, 16}}));
  EXPECT_EQ(screen.update(model, {false, false}), (std::vector<PixelRect>{{1 * 9, 19 * 16, 9, 16}}));
  EXPECT_TRUE(matches_whole({false, false}));

  // The cursor lights up, then moves in its lit phase: old and new cell.
  EXPECT_EQ(screen.update(model, {true, false}), (std::vector<PixelRect>{{12 * 9, 8 * 16, 9, 16}}));
  model.column = 15;
  // Columns 13 and 15 lie in one row, so the run is three cells wide and takes in column 14.
  EXPECT_EQ(screen.update(model, {true, false}), (std::vector<PixelRect>{{12 * 9, 8 * 16, 3 * 9, 16}}));
  EXPECT_TRUE(matches_whole({true, false}));

  // Hidden, with nothing blinking: no phase changes the picture.
  model.cursor_start = 0x20;
  // Ends this cell's blinking while its text is in the hidden phase, so the character has to come
  // back. With the cursor's cell that makes two areas.
  model.at(2, 20).attribute = 0x0C;
  EXPECT_EQ(screen.update(model, {true, false}).size(), 2u);
  EXPECT_FALSE(screen.anything_blinks());
  EXPECT_TRUE(screen.update(model, {false, true}).empty());

  // Neither the model nor the phase changes before the next update, so the full redraw comes from
  // this call alone.
  screen.invalidate();
  EXPECT_EQ(screen.update(model, {false, true}).size(), std::size_t(SCREEN_ROWS));
  EXPECT_TRUE(matches_whole({false, true}));
}

}  // namespace
