// draw_screen: the whole image on the console, nothing scrolled.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_backend.h"
#include "screens/screens.h"
#include "support/sim_console.h"

namespace {

// The expected outcome for one image: attribute_after is what current_attr() must return once
// draw_screen is done, which differs between the two images.
struct DrawCase {
  const char* name;
  const ScreenImage* image;
  std::uint8_t attribute_after;  // that of cell 1999
};

TEST(DrawScreen, PaintsEveryCellAndStoresTheLastPairWithoutScrolling) {
  for (const DrawCase& c : {DrawCase{"form", &FORM_SCREEN, 0x19},
                            DrawCase{"conditions", &CONDITIONS_SCREEN, 0x07}}) {
    SimConsole sim;
    // Start from a screen unlike either image, the cursor elsewhere.
    set_attr(0xCE);
    clear_screen();
    goto_xy(40, 12);
    draw_screen(*c.image);
    const ScreenModel& screen = sim.screen();
    // Cell k + 1 has its character at byte 2k and its attribute at 2k + 1. The loop ends with cell
    // 1999, because the 2000th has its own pair of fields and is checked below.
    for (int k = 0; k < 1999; ++k) {
      ASSERT_EQ(screen.cells[k].character, c.image->bytes[2 * k]) << c.name << " cell " << k + 1;
      ASSERT_EQ(screen.cells[k].attribute, c.image->bytes[2 * k + 1]) << c.name << " cell " << k + 1;
    }
    EXPECT_EQ(screen.at(80, 25), (Cell{c.image->last_character, c.image->last_attribute})) << c.name;
    EXPECT_EQ(where_x(), 80) << c.name;
    EXPECT_EQ(where_y(), 25) << c.name;
    // For the form, cell 1999 has 0x19 and the last pair 0x01, so this also shows that storing the
    // last cell leaves the current attribute alone.
    EXPECT_EQ(current_attr(), c.attribute_after) << c.name;
  }
}

TEST(DrawScreen, RedrawingTheFormClearsWhatWasWrittenOverIt) {
  SimConsole sim;
  draw_screen(FORM_SCREEN);
  set_attr(0x0F);
  goto_xy(13, 9);
  put_text("Someone");
  draw_screen(FORM_SCREEN);
  EXPECT_EQ(sim.row_text(9, 13, 19), std::string(7, '\xFA'));
}

}  // namespace
