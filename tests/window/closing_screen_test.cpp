// The window's closing screen on SDL's dummy video driver (no display
// needed): the events it takes, queued with the times SDL gave them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/screen_model.h"
#include "window/window_backend.h"

namespace {

constexpr int ENDED_STATUS = 7;       // what the program ends with, once the screen goes
constexpr int FULL_SCREEN_STATUS = 42;  // the window went full screen instead

SDL_Event key_down(SDL_Keycode key, Uint16 modifiers, Uint32 timestamp) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.timestamp = timestamp;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = modifiers;
  return e;
}

// Ends the process as soon as the window changes, which going full screen
// does: the events before it in the queue were taken without ending it.
int end_on_window_change(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) ::_exit(FULL_SCREEN_STATUS);
  return 1;
}

// A key pressed while the fade ran, still queued when the last screen came
// up, doesn't end it; the keys pressed after it count (here Alt+Enter,
// which the screen takes as full screen and stays).
[[noreturn]] void close_with_an_early_key() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::alarm(20);  // should nothing end it, the test fails rather than hangs
  static WindowBackend window;
  std::string why;
  if (!window.open(why)) {
    std::fprintf(stderr, "no window: %s\n", why.c_str());
    ::_exit(1);
  }
  static ScreenModel last;
  // A key pressed a moment before the last screen came up.
  while (SDL_GetTicks() < 2) SDL_Delay(1);
  SDL_Event early = key_down(SDLK_x, 0, SDL_GetTicks() - 1);
  window.present_last(last);
  SDL_Event later = key_down(SDLK_RETURN, KMOD_LALT, SDL_GetTicks());
  // Queued as they are: SDL_PushEvent would stamp them anew.
  SDL_PeepEvents(&early, 1, SDL_ADDEVENT, 0, 0);
  SDL_PeepEvents(&later, 1, SDL_ADDEVENT, 0, 0);
  SDL_AddEventWatch(end_on_window_change, nullptr);
  window.end_process(ENDED_STATUS);
}

TEST(WindowClosingScreen, AKeyPressedBeforeItCameUpDoesNotEndIt) {
  EXPECT_EXIT(close_with_an_early_key(), testing::ExitedWithCode(FULL_SCREEN_STATUS), "")
      << "status " << ENDED_STATUS << ": the early key ended the closing screen";
}

}  // namespace
