// The console in a window of its own (SDL video): the VGA text mode's
// picture (vga_text.h), letterboxed at 4:3 in a resizable window
// (letterbox.h), and the keys from SDL's key events (key_map.h). Only the
// cells that change are drawn again, and only their part of the window is
// sent; nothing is drawn while nothing changes or blinks.
//
// Closing the window is reported to the console as the run's ending, as a
// hang-up is in the terminal; the run's rules say what follows. When the
// program ends, the last screen stays up until a key is pressed or the
// window is closed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_backend.h"
#include "window/letterbox.h"
#include "window/vga_text.h"

class WindowBackend : public ConsoleBackend {
 public:
  // How often SDL's waits are broken off to look for a signal that ends the run.
  static constexpr int SIGNAL_CHECK_MS = 100;

  // Opens the window; false, with the reason in `why`, when there is no
  // display to open it on.
  bool open(std::string& why);

  std::uint64_t now_ms() override;
  bool wait_keys(int timeout_ms, KeyQueue& keys) override;
  void present(ScreenModel& model) override;
  void present_last(ScreenModel& model) override;
  void report(std::string_view text) override;
  [[noreturn]] void end_process(int status) override;

 private:
  // Draws what changed since the last call and sends it to the window.
  void show(const ScreenModel& model);
  // The window's pixels are new (first shown, resized): all drawn again.
  void take_surface();
  void toggle_full_screen();
  // SDL_WaitEventTimeout, for at most SIGNAL_CHECK_MS.
  int wait_for_event(int wait_ms, SDL_Event& event);
  [[noreturn]] void leave(int status);
  // Handles one event; false when it was a close request.
  bool handle(const SDL_Event& event, KeyQueue* keys);
  // Milliseconds until something blinks next (0: it is due); -1 when
  // nothing does, or the blink is held.
  int ms_until_blink();

  SDL_Window* window_ = nullptr;
  // The window as it was before Alt+Enter made it full-screen.
  SDL_Rect windowed_{};
  bool windowed_maximized_ = false;
  SDL_Surface* surface_ = nullptr;
  Letterbox letterbox_;
  VgaScreen screen_;
  std::vector<std::uint32_t> canvas_;  // the window's pixels as 0xRRGGBB
  std::uint64_t clock_start_ms_ = 0;   // the display's frame 0
  const ScreenModel* shown_model_ = nullptr;
  VgaPhase phase_;            // of the blink, as last drawn
  bool hold_blink_ = false;   // a key waited to be taken when the console last waited
  bool picture_lost_ = false;
  Uint32 last_shown_ticks_ = 0;  // when the last screen came up
  bool closed_ = false;     // the window's close button ended the run
  bool drop_text_ = false;  // the last key press was taken whole; its text is not a key
};

// Opens the window and puts the console on it. Says why in one line on
// standard error when it can't; the caller then ends with status 1.
bool window_start();
