// Stand-in pictures until the real art is generated: blank screens.
#include "data/screen_image.h"

const ScreenImage FORM_SCREEN{{}, 219, 0x01};
const ScreenImage CONDITIONS_SCREEN{{}, 0, 0x00};
const ShinePrompt INFO_PROMPT{{}};
const ShinePrompt SAVE_PROMPT{{}};
const ShinePrompt QUIT_PROMPT{{}};
