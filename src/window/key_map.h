// SDL's key events as PC key codes: the keys that type nothing (F-keys,
// the cursor block, Esc, Enter, Backspace, Tab) and the Ctrl and Alt forms
// of the others from key presses, with the scan codes of console/pc_keys.h;
// typed characters from SDL's text input, turned into CP437 as the terminal
// turns them (console/cp437.h).
//
// Left Alt is the PC's Alt; right Alt is taken for AltGr, which types
// characters on most keyboards but the US one.
#pragma once

#include <SDL.h>

#include "console/key_queue.h"

enum class KeyPress {
  Text,        // the text event SDL sends for this press carries the key
  Taken,       // the key's codes (if the PC has any) are in the queue; its text is not a key
  FullScreen,  // Alt+Enter: the window's own key for full screen
};

KeyPress map_key_press(SDL_Keycode key, Uint16 modifiers, KeyQueue& keys);

// Puts the CP437 codes of the UTF-8 text into `keys`; a character CP437
// has no code for, or one that would act as a key (Enter, Esc, ...), is
// dropped.
void map_text_input(const char* utf8, KeyQueue& keys);
