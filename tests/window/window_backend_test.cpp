// The window's backend on SDL's dummy video driver (no display needed): the
// events it takes, queued as SDL would queue them, with the times SDL gave
// them.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/key_queue.h"
#include "console/screen_model.h"
#include "console/signal_exit.h"
#include "support/launch.h"
#include "window/window_backend.h"

namespace {

constexpr int ENDED_STATUS = 7;         // what the program ends with, once the screen goes
constexpr int FULL_SCREEN_STATUS = 42;  // the window went full screen instead

void use_dummy_driver() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

SDL_Event key_down(SDL_Keycode key, Uint16 modifiers = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = modifiers;
  return e;
}

SDL_Event text_input(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

SDL_Event quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  return e;
}

// Ends the process as soon as the window changes, which going full screen
// does: the events before it in the queue were taken without ending it.
int end_on_window_change(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT) ::_exit(FULL_SCREEN_STATUS);
  return 1;
}

struct Queued {
  SDL_Event event;
  bool before_last_screen;  // pressed a moment before the last screen came up
};

// A death test's child starts afresh, as SDL may have been started in this
// process. Under an emulator the test program can't exec itself again, so
// the child is forked; ctest runs each test in a process of its own, where
// SDL hasn't started.
void death_tests_start_afresh() {
  GTEST_FLAG_SET(death_test_style, tests_run_emulated() ? "fast" : "threadsafe");
}

// The closing screen with `events` waiting: ends with ENDED_STATUS when one
// of them ends it, FULL_SCREEN_STATUS when Alt+Enter comes first.
[[noreturn]] void closing_screen_with(std::vector<Queued> events) {
  use_dummy_driver();
  ::alarm(10);  // should nothing end it, the test fails rather than hangs
  static WindowBackend window;
  std::string why;
  if (!window.open(why)) {
    std::fprintf(stderr, "no window: %s\n", why.c_str());
    ::_exit(1);
  }
  static ScreenModel last;
  while (SDL_GetTicks() < 2) SDL_Delay(1);
  const Uint32 before = SDL_GetTicks() - 1;
  window.present_last(last);
  for (Queued& q : events) {
    q.event.common.timestamp = q.before_last_screen ? before : SDL_GetTicks();
    // As they are: SDL_PushEvent would stamp them anew.
    SDL_PeepEvents(&q.event, 1, SDL_ADDEVENT, 0, 0);
  }
  SDL_AddEventWatch(end_on_window_change, nullptr);
  window.end_process(ENDED_STATUS);
}

TEST(WindowClosingScreen, GoesWithAKeyPressedOnItOrAClose) {
  death_tests_start_afresh();
  const SDL_Event alt_enter = key_down(SDLK_RETURN, KMOD_LALT);
  const struct {
    const char* what;
    std::vector<Queued> events;
    int status;
  } cases[] = {
      {"a key pressed during the fade stays unseen", {{key_down(SDLK_x), true}, {alt_enter, false}}, FULL_SCREEN_STATUS},
      {"Shift alone is no key", {{key_down(SDLK_LSHIFT, KMOD_LSHIFT), false}, {alt_enter, false}}, FULL_SCREEN_STATUS},
      {"a key pressed on it", {{key_down(SDLK_x), false}, {alt_enter, false}}, ENDED_STATUS},
      {"the window closed", {{quit(), false}}, ENDED_STATUS},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(closing_screen_with(c.events), testing::ExitedWithCode(c.status), "") << c.what;
  }
}

// The user's SDL_VIDEODRIVER wins over the desktop's display variables.
[[noreturn]] void open_with_the_users_driver() {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("DISPLAY", ":zarvform-no-such-display", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  WindowBackend window;
  std::string why;
  if (!window.open(why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    ::_exit(1);
  }
  ::_exit(0);
}

TEST(WindowOpen, TheUsersVideoDriverWinsOverTheDisplayVariables) {
  death_tests_start_afresh();
  EXPECT_EXIT(open_with_the_users_driver(), testing::ExitedWithCode(0), "");
}

// A window waiting for a key without end (the conditions screen) still
// sees a SIGTERM that comes meanwhile: SDL's own waits don't.
[[noreturn]] void wait_for_a_key_and_get_sigterm() {
  use_dummy_driver();
  ::alarm(10);  // should the wait go on, the test fails rather than hangs
  signal_exit_install(true);
  static WindowBackend window;
  std::string why;
  if (!window.open(why)) ::_exit(1);
  timer_t timer;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGTERM;
  itimerspec in{};
  in.it_value.tv_nsec = 200 * 1000 * 1000;  // once the wait has begun
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || ::timer_settime(timer, 0, &in, nullptr) != 0) ::_exit(2);
  KeyQueue keys;
  window.wait_keys(-1, keys);
  ::_exit(signal_exit_pending() == SIGTERM ? 0 : 3);
}

TEST(WindowKeys, AWaitWithoutEndEndsForASignal) {
  death_tests_start_afresh();
  EXPECT_EXIT(wait_for_a_key_and_get_sigterm(), testing::ExitedWithCode(0), "");
}

// A Wayland display named by its socket's path needs no XDG_RUNTIME_DIR:
// it is tried (and, not there, named in the reason).
[[noreturn]] void open_a_wayland_socket_path() {
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("WAYLAND_DISPLAY", "/zarvform-no-such-dir/wayland-0", 1);
  WindowBackend window;
  std::string why;
  const bool opened = window.open(why);
  std::fprintf(stderr, "%s\n", why.c_str());
  ::_exit(opened ? 0 : 1);
}

TEST(WindowOpen, AWaylandSocketPathIsTriedWithoutXdgRuntimeDir) {
  death_tests_start_afresh();
  EXPECT_EXIT(open_a_wayland_socket_path(), testing::ExitedWithCode(1),
              "WAYLAND_DISPLAY=/zarvform-no-such-dir/wayland-0 can't be opened");
}

// A key the PC has a code of its own for (Alt+Q) is that code alone: the
// text SDL also sends for it is not typed.
TEST(WindowKeys, AKeyTakenWholeTypesNoTextOfItsOwn) {
  use_dummy_driver();
  static WindowBackend window;
  static bool opened = false;
  std::string why;
  if (!opened) {
    opened = window.open(why);
    ASSERT_TRUE(opened) << why;
  }
  const struct {
    const char* what;
    std::vector<SDL_Event> events;
    std::vector<int> codes;
  } cases[] = {
      {"Alt+Q", {key_down(SDLK_q, KMOD_LALT), text_input("q")}, {0, 16}},
      {"q", {key_down(SDLK_q), text_input("q")}, {'q'}},
      {"AltGr+e", {key_down(SDLK_e, KMOD_RALT), text_input("\xE2\x82\xAC\xC3\xA9")}, {0x82}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (SDL_Event e : c.events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    KeyQueue keys;
    window.wait_keys(0, keys);
    std::vector<int> got;
    while (!keys.empty()) got.push_back(keys.pop());
    EXPECT_EQ(got, c.codes);
  }
}

}  // namespace
