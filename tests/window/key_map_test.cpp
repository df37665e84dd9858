// SDL's key events as the PC's key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/key_map.h"

namespace {

// Empties the queue as it reads, so a second call on the same queue gives nothing. The order of
// the codes is kept, which lets a key of two codes be compared as a pair: F1 comes out as 0, then
// 59.
std::vector<int> codes(KeyQueue& keys) {
  std::vector<int> out;
  while (!keys.empty()) out.push_back(keys.pop());
  return out;
}

// A row with no codes can mean two things, so the result is checked as well. Text leaves the
// character to SDL's text event, as for a plain a; Taken with nothing queued swallows the key, as
// for Ctrl+1.
TEST(KeyMap, KeyPressesGiveThePcsCodes) {
  struct Case {
    const char* name;
    // SDL numbers a printable key by its character's Unicode value, so é can stand in the table as
    // 0xE9 without an SDLK name.
    SDL_Keycode key;
    Uint16 modifiers;
    KeyPress press;
    std::vector<int> codes;
  };
  // Ctrl with a letter gives its place in the alphabet (A is 1, Z is 26), one code without the
  // leading 0 that marks a key with no character, such as Alt+Q's 0, 16.
  const Case cases[] = {
      {"F1", SDLK_F1, 0, KeyPress::Taken, {0, 59}},
      {"Shift+F1", SDLK_F1, KMOD_LSHIFT, KeyPress::Taken, {0, 84}},
      {"Ctrl+F10", SDLK_F10, KMOD_RCTRL, KeyPress::Taken, {0, 103}},
      {"Alt+F12", SDLK_F12, KMOD_LALT, KeyPress::Taken, {0, 140}},
      {"Esc", SDLK_ESCAPE, 0, KeyPress::Taken, {27}},
      {"Enter", SDLK_RETURN, 0, KeyPress::Taken, {13}},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, KeyPress::Taken, {13}},
      {"Backspace", SDLK_BACKSPACE, 0, KeyPress::Taken, {8}},
      {"Tab", SDLK_TAB, 0, KeyPress::Taken, {9}},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, KeyPress::Taken, {0, 15}},
      {"Ctrl+Shift+Tab: no back tab", SDLK_TAB, KMOD_LCTRL | KMOD_LSHIFT, KeyPress::Taken, {}},
      {"Left", SDLK_LEFT, 0, KeyPress::Taken, {0, 75}},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, KeyPress::Taken, {0, 115}},
      {"Delete", SDLK_DELETE, 0, KeyPress::Taken, {0, 83}},
      {"keypad 4 without Num Lock", SDLK_KP_4, 0, KeyPress::Taken, {0, 75}},
      {"keypad 5 without Num Lock", SDLK_KP_5, 0, KeyPress::Taken, {0, 76}},
      {"keypad 4 with Num Lock types", SDLK_KP_4, KMOD_NUM, KeyPress::Text, {}},
      {"a types", SDLK_a, 0, KeyPress::Text, {}},
      {"Shift+a types", SDLK_a, KMOD_LSHIFT, KeyPress::Text, {}},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, KeyPress::Taken, {1}},
      {"Ctrl+C is a character", SDLK_c, KMOD_RCTRL, KeyPress::Taken, {3}},
      {"Ctrl+Shift+Z", SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, KeyPress::Taken, {26}},
      {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, KeyPress::Taken, {27}},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, KeyPress::Taken, {10}},
      {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_LCTRL, KeyPress::Taken, {127}},
      {"Ctrl+2", SDLK_2, KMOD_LCTRL, KeyPress::Taken, {0, 3}},
      {"Ctrl+Break", SDLK_PAUSE, KMOD_LCTRL, KeyPress::Taken, {3}},
      {"Ctrl+1: none on the PC", SDLK_1, KMOD_LCTRL, KeyPress::Taken, {}},
      {"Alt+Q", SDLK_q, KMOD_LALT, KeyPress::Taken, {0, 16}},
      {"Alt+Backspace", SDLK_BACKSPACE, KMOD_LALT, KeyPress::Taken, {0, 14}},
      {"Alt+é: none on the PC", 0xE9, KMOD_LALT, KeyPress::Taken, {}},
      {"AltGr+e types (the €)", SDLK_e, KMOD_RALT, KeyPress::Text, {}},
      {"AltGr+Ctrl+e types", SDLK_e, KMOD_RALT | KMOD_LCTRL, KeyPress::Text, {}},
      {"AltGr as Mode, with Ctrl: e types", SDLK_e, KMOD_MODE | KMOD_LCTRL, KeyPress::Text, {}},
      {"Alt+Enter: full screen", SDLK_RETURN, KMOD_LALT, KeyPress::FullScreen, {}},
      {"Alt+keypad Enter: full screen too", SDLK_KP_ENTER, KMOD_LALT | KMOD_NUM, KeyPress::FullScreen, {}},
      // Right Alt is AltGr, never the PC's Alt.
      {"AltGr+Enter: Enter, no full screen", SDLK_RETURN, KMOD_RALT, KeyPress::Taken, {13}},
      {"AltGr+F1: F1", SDLK_F1, KMOD_RALT, KeyPress::Taken, {0, 59}},
      {"a modifier alone", SDLK_LSHIFT, KMOD_LSHIFT, KeyPress::Text, {}},
  };
  for (const Case& c : cases) {
    // A new queue for each row: codes left by one row would otherwise show up in the next.
    KeyQueue keys;
    EXPECT_EQ(map_key_press(c.key, c.modifiers, keys), c.press) << c.name;
    EXPECT_EQ(codes(keys), c.codes) << c.name;
  }
}

// A character that is dropped must not take its neighbours with it: of the €, the emoji and the x
// in one string, the x still arrives.
TEST(KeyMap, TypedTextBecomesCp437AsInTheTerminal) {
  struct Case {
    const char* utf8;
    std::vector<int> codes;
  };
  // A hex escape in a literal runs on through every hex digit after it, so a letter from a to f
  // can't directly follow one; the x after the emoji can.
  const Case cases[] = {
      {"a", {'a'}},
      {"Caf\xC3\xA9", {'C', 'a', 'f', 0x82}},         // é
      {"\xE2\x98\xBA", {0x01}},                       // ☺, a control code's glyph
      {"\xE2\x86\x92\xE2\x86\x90", {}},               // → and ← would be Ctrl-Z and Esc: dropped
      {"\xE2\x97\x98\xE2\x99\xAA", {}},               // ◘ and ♪: Backspace and Enter, dropped
      {"\xE2\x82\xAC\xF0\x9F\x98\x80x", {'x'}},       // € and an emoji: no CP437 code
      {"\xC3", {}},                                   // a cut-off character
  };
  for (const Case& c : cases) {
    KeyQueue keys;
    map_text_input(c.utf8, keys);
    EXPECT_EQ(codes(keys), c.codes) << c.utf8;
  }
}

}  // namespace
