#include "window/key_map.h"

#include <string_view>

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace {

unsigned pc_modifiers(Uint16 modifiers) {
  unsigned m = 0;
  if (modifiers & KMOD_SHIFT) m |= PC_SHIFT;
  if (modifiers & KMOD_LALT) m |= PC_ALT;
  if (modifiers & KMOD_CTRL) m |= PC_CTRL;
  return m;
}

// The cursor block and, with Num Lock off, the keypad; 0 for other keys.
PcScan cursor_key(SDL_Keycode key, bool num_lock) {
  switch (key) {
    case SDLK_HOME: return SCAN_HOME;
    case SDLK_UP: return SCAN_UP;
    case SDLK_PAGEUP: return SCAN_PGUP;
    case SDLK_LEFT: return SCAN_LEFT;
    case SDLK_RIGHT: return SCAN_RIGHT;
    case SDLK_END: return SCAN_END;
    case SDLK_DOWN: return SCAN_DOWN;
    case SDLK_PAGEDOWN: return SCAN_PGDN;
    case SDLK_INSERT: return SCAN_INS;
    case SDLK_DELETE: return SCAN_DEL;
    default: break;
  }
  if (num_lock) return PcScan{};
  switch (key) {
    case SDLK_KP_7: return SCAN_HOME;
    case SDLK_KP_8: return SCAN_UP;
    case SDLK_KP_9: return SCAN_PGUP;
    case SDLK_KP_4: return SCAN_LEFT;
    case SDLK_KP_5: return SCAN_CENTER;
    case SDLK_KP_6: return SCAN_RIGHT;
    case SDLK_KP_1: return SCAN_END;
    case SDLK_KP_2: return SCAN_DOWN;
    case SDLK_KP_3: return SCAN_PGDN;
    case SDLK_KP_0: return SCAN_INS;
    case SDLK_KP_PERIOD: return SCAN_DEL;
    default: return PcScan{};
  }
}

// The ASCII control code Ctrl gives with a key, as the PC's keyboard
// does; -1 for none.
int ctrl_code(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return key - SDLK_a + 1;
  switch (key) {
    case SDLK_LEFTBRACKET: return 27;
    case SDLK_BACKSLASH: return 28;
    case SDLK_RIGHTBRACKET: return 29;
    case SDLK_6: return 30;
    case SDLK_MINUS: return 31;
    case SDLK_PAUSE: return 3;  // Ctrl-Break, which the program has switched off: a typed 3
    case SDLK_BACKSPACE: return 127;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 10;
    default: return -1;
  }
}

// The code of a key that types nothing, or -1.
int plain_code(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    default: return -1;
  }
}

}  // namespace

KeyPress map_key_press(SDL_Keycode key, Uint16 modifiers, KeyQueue& keys) {
  const unsigned mods = pc_modifiers(modifiers);
  const bool alt_gr = (modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
  if ((mods & PC_ALT) && !(mods & PC_CTRL) && (key == SDLK_RETURN || key == SDLK_KP_ENTER))
    return KeyPress::FullScreen;

  if (key >= SDLK_F1 && key <= SDLK_F12) {
    keys.push_extended(fkey_scan_code(key - SDLK_F1 + 1, mods));
    return KeyPress::Taken;
  }
  if (const PcScan scan = cursor_key(key, (modifiers & KMOD_NUM) != 0); scan != PcScan{}) {
    keys.push_extended(cursor_scan_code(scan, mods));
    return KeyPress::Taken;
  }
  if (key == SDLK_TAB && (mods & PC_SHIFT) && !(mods & (PC_CTRL | PC_ALT))) {
    keys.push_extended(SCAN_BACKTAB);
    return KeyPress::Taken;
  }

  // With AltGr held, Ctrl and Alt belong to it: what it types is text.
  if (!alt_gr && (mods & PC_ALT)) {
    // Alt with a key of the main block; the PC has nothing for the rest.
    const bool ascii = key >= 0 && key < 0x80;
    const int scan = ascii ? alt_scan_code(static_cast<std::uint8_t>(key)) : -1;
    if (scan >= 0) keys.push_extended(static_cast<std::uint8_t>(scan));
    return KeyPress::Taken;
  }
  if (!alt_gr && (mods & PC_CTRL)) {
    if (key == SDLK_2 || key == SDLK_SPACE) keys.push_extended(SCAN_CTRL_AT);
    else if (const int code = ctrl_code(key); code >= 0) keys.push(static_cast<std::uint8_t>(code));
    return KeyPress::Taken;
  }
  if (const int code = plain_code(key); code >= 0) {
    keys.push(static_cast<std::uint8_t>(code));
    return KeyPress::Taken;
  }
  return KeyPress::Text;
}

void map_text_input(const char* utf8, KeyQueue& keys) {
  for (std::string_view rest(utf8); !rest.empty();) {
    char32_t glyph = 0;
    std::size_t length = 1;
    // SDL gives whole characters; anything else is skipped a byte at a time.
    if (read_utf8(rest, glyph, length) != Utf8Read::Complete) length = 1;
    else if (const int code = typed_code(glyph); code >= 0) keys.push(static_cast<std::uint8_t>(code));
    rest.remove_prefix(length);
  }
}
