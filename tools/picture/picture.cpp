// Pictures of the screens, for people:
//
//   picture form OUT.png         FORM_SCREEN as draw_screen leaves it
//   picture conditions OUT.png   CONDITIONS_SCREEN as draw_screen leaves it
//   picture filled OUT.png       the live console: the form drawn by the
//                                program's own code, sample answers in it
//                                and the prompt in mid-sweep
//   picture icon OUT.png         the program's icon: 16x8 cells of the
//                                form's logo, 128x128 pixels
//   picture FILE.bin OUT.png     any 4000-byte screen image
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_backend.h"
#include "form/form_state.h"
#include "screen_picture.h"
#include "screens/screens.h"

namespace {

// A console with no terminal behind it: nothing to show, no keys, no time.
class StillBackend : public ConsoleBackend {
 public:
  std::uint64_t now_ms() override { return 0; }
  bool wait_keys(int, KeyQueue&) override { return false; }
  void present(ScreenModel&) override {}
  [[noreturn]] void end_process(int status) override { std::exit(status); }
};

std::vector<std::uint8_t> filled_form() {
  static StillBackend backend;
  console_attach(&backend);
  draw_screen(FORM_SCREEN);
  const char* answers[FIELD_COUNT] = {
      "Nightshade", "12", "03", "74", "Rotterdam", "The Netherlands", "The Pulse BBS",
      "+31-10-5550123", "28800 V.34", "about 120 a day", "Blue Haze,", "Northern Lights"};
  set_attr(TEXT_ATTR);
  for (const FieldSpec& field : FIELD_TABLE) {
    goto_xy(field.column, field.row);
    put_text(answers[field.number - 1]);
  }
  draw_prompt_frame(INFO_PROMPT, 10, FORM_PROMPT_COLUMN, FORM_PROMPT_ROW);
  return screen_png(console_model());
}

// The group's name over a drip of the logo; 16x8 cells are square in pixels.
constexpr int ICON_COLUMN = 53, ICON_ROW = 1, ICON_COLUMNS = 16, ICON_ROWS = 8;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: picture form|conditions|filled|icon|FILE.bin OUT.png\n";
    return 2;
  }
  const std::string what = argv[1];
  std::vector<std::uint8_t> png;
  if (what == "form") {
    png = screen_png(FORM_SCREEN);
  } else if (what == "conditions") {
    png = screen_png(CONDITIONS_SCREEN);
  } else if (what == "filled") {
    png = filled_form();
  } else if (what == "icon") {
    png = crop_png(FORM_SCREEN, ICON_COLUMN, ICON_ROW, ICON_COLUMNS, ICON_ROWS);
  } else {
    std::ifstream in(what, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() != SCREEN_IMAGE_BYTES) {
      std::cerr << what << ": not a 4000-byte screen image\n";
      return 1;
    }
    png = screen_png(bytes.data());
  }
  if (png.empty() || !write_file(argv[2], png)) {
    std::cerr << "picture: cannot make " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
