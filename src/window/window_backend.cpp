#include "window/window_backend.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/screen_model.h"
#include "console/signal_exit.h"
#include "window/key_map.h"

namespace {

// Keys that only change what other keys mean.
bool is_modifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

bool has_value(const char* variable) { return variable && *variable; }

// SDL's reason as part of our one line.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool is_close(const SDL_Event& event) {
  return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace

bool WindowBackend::open(std::string& why) {
  // SDL's quit handlers would turn Ctrl-C into a close: the signals stay
  // ours (window_start installs the handlers every mode has).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A desktop's own display only, Wayland's first, as it gives a HiDPI
  // screen's real pixels where X11 under it is scaled up; the user's
  // SDL_VIDEODRIVER still wins.
  std::string drivers, tried, skipped;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); has_value(wayland)) {
    // libwayland finds a display's socket by name in XDG_RUNTIME_DIR, and
    // without it prints a line of its own: not tried then.
    if (wayland[0] == '/' || has_value(std::getenv("XDG_RUNTIME_DIR"))) {
      drivers = "wayland";
      tried = std::string("WAYLAND_DISPLAY=") + wayland;
    } else {
      skipped = std::string("WAYLAND_DISPLAY=") + wayland + " needs XDG_RUNTIME_DIR, which is not set";
    }
  }
  if (const char* x11 = std::getenv("DISPLAY"); has_value(x11)) {
    drivers += drivers.empty() ? "x11" : ",x11";
    tried += (tried.empty() ? "DISPLAY=" : " nor DISPLAY=") + std::string(x11);
  }
  // The user's choice of driver is what SDL tries, whatever is set.
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); has_value(chosen)) {
    tried = std::string("SDL_VIDEODRIVER=") + chosen;
  } else if (drivers.empty()) {
    why = skipped.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : skipped;
    return false;
  }
  if (!drivers.empty()) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  // The window's pixels are sent as they are: no 3D driver started to show
  // a picture this small, nor a test window opened to find one.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // A form that waits for its user is no game: the screen saver may come,
  // and the desktop's compositor stays on.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = tried + " can't be opened: " + one_line(SDL_GetError()) + (skipped.empty() ? "" : "; " + skipped);
    return false;
  }
  SDL_Rect display{};
  if (SDL_GetDisplayBounds(0, &display) != 0) display = {0, 0, VGA_SHOWN_WIDTH, VGA_SHOWN_HEIGHT};
  const WindowSize size = default_window_size({display.w, display.h});
  window_ = SDL_CreateWindow("ZARVFORM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    why = one_line(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // Never smaller than one source pixel per screen pixel, where the text
  // stays readable, unless the display itself is smaller.
  SDL_Rect usable = display;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = display;
  SDL_SetWindowMinimumSize(window_, std::min(VGA_SHOWN_WIDTH, usable.w), std::min(VGA_SHOWN_HEIGHT, usable.h));
  clock_start_ms_ = now_ms();
  take_surface();
  return true;
}

std::uint64_t WindowBackend::now_ms() { return SDL_GetTicks64(); }

void WindowBackend::take_surface() {
  surface_ = SDL_GetWindowSurface(window_);
  const WindowSize size = surface_ ? WindowSize{surface_->w, surface_->h} : WindowSize{};
  letterbox_ = Letterbox(size);
  canvas_.assign(static_cast<std::size_t>(size.width) * size.height, 0x000000);
  // The picture as it stands, scaled anew; the bars are black.
  letterbox_.scale(screen_.pixels(), {0, 0, VGA_WIDTH, VGA_HEIGHT}, canvas_.data(), size.width);
  if (!surface_) return;
  if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
  SDL_ConvertPixels(size.width, size.height, SDL_PIXELFORMAT_RGB888, canvas_.data(), size.width * 4,
                    surface_->format->format, surface_->pixels, surface_->pitch);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  SDL_UpdateWindowSurface(window_);
}

void WindowBackend::show(const ScreenModel& model) {
  shown_model_ = &model;
  // While a key waits to be taken the blink holds still, so that the next
  // frame is the one that echoes the key.
  if (!hold_blink_) phase_ = vga_phase(now_ms() - clock_start_ms_);
  const std::vector<PixelRect> changed = screen_.update(model, phase_);
  if (changed.empty() || !surface_) return;
  const int width = letterbox_.window().width;
  std::vector<SDL_Rect> sent;
  sent.reserve(changed.size());
  if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
  for (const PixelRect& source : changed) {
    const PixelRect area = letterbox_.scale(screen_.pixels(), source, canvas_.data(), width);
    if (area.width == 0 || area.height == 0) continue;
    auto* to = static_cast<std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(area.y) * surface_->pitch +
               area.x * surface_->format->BytesPerPixel;
    SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_RGB888,
                      canvas_.data() + static_cast<std::size_t>(area.y) * width + area.x, width * 4,
                      surface_->format->format, to, surface_->pitch);
    sent.push_back({area.x, area.y, area.width, area.height});
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
}

int WindowBackend::ms_until_blink() {
  if (!screen_.anything_blinks() || hold_blink_) return -1;
  const std::uint64_t now = now_ms() - clock_start_ms_;
  if (vga_phase(now) != phase_) return 0;
  return static_cast<int>(vga_next_phase_change_ms(now) - now);
}

void WindowBackend::toggle_full_screen() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    // What the window was, to come back to: SDL alone gives back an
    // unmaximized window of its first size.
    windowed_maximized_ = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_SetWindowFullscreen(window_, 0);
  if (windowed_maximized_) {
    SDL_MaximizeWindow(window_);
  } else if (windowed_.w > 0) {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
}

bool WindowBackend::handle(const SDL_Event& event, KeyQueue* keys) {
  if (is_close(event)) return false;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        take_surface();
        picture_lost_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED && surface_) {
        SDL_UpdateWindowSurface(window_);
      }
      break;
    case SDL_KEYDOWN:
      if (!keys) break;
      switch (map_key_press(event.key.keysym.sym, event.key.keysym.mod, *keys)) {
        case KeyPress::Text: drop_text_ = false; break;
        case KeyPress::Taken: drop_text_ = true; break;
        case KeyPress::FullScreen:
          drop_text_ = true;
          toggle_full_screen();
          break;
      }
      break;
    case SDL_KEYUP: drop_text_ = false; break;
    case SDL_TEXTINPUT:
      if (keys && !drop_text_) map_text_input(event.text.text, *keys);
      drop_text_ = false;
      break;
    default: break;
  }
  return true;
}

int WindowBackend::wait_for_event(int wait_ms, SDL_Event& event) {
  // SDL's waits don't see our signals: they are looked for this often.
  if (wait_ms < 0 || wait_ms > SIGNAL_CHECK_MS) wait_ms = SIGNAL_CHECK_MS;
  return SDL_WaitEventTimeout(&event, wait_ms);
}

bool WindowBackend::wait_keys(int timeout_ms, KeyQueue& keys) {
  const std::uint64_t until = now_ms() + static_cast<std::uint64_t>(timeout_ms > 0 ? timeout_ms : 0);
  const std::size_t before = keys.size();
  for (;;) {
    SDL_Event event;
    bool closed = false;
    while (!closed && SDL_PollEvent(&event)) closed = !handle(event, &keys);
    hold_blink_ = !keys.empty();
    if (shown_model_ && ms_until_blink() == 0) show(*shown_model_);
    if (closed) {
      closed_ = true;
      console_run_ended(RunEnd::WindowClosed);
      break;
    }
    if (keys.size() != before || picture_lost_ || signal_exit_pending()) break;
    const std::uint64_t now = now_ms();
    if (timeout_ms >= 0 && now >= until) break;
    int wait = timeout_ms < 0 ? -1 : static_cast<int>(until - now);
    const int blink = ms_until_blink();
    if (blink >= 0 && (wait < 0 || blink < wait)) wait = blink;
    if (wait_for_event(wait, event) && !handle(event, &keys)) {
      closed_ = true;
      console_run_ended(RunEnd::WindowClosed);
      break;
    }
  }
  const bool lost = picture_lost_;
  picture_lost_ = false;
  return lost;
}

void WindowBackend::present(ScreenModel& model) {
  model.pending_bells = 0;  // a window has no bell of its own
  show(model);
}

void WindowBackend::present_last(ScreenModel& model) {
  present(model);
  last_shown_ticks_ = SDL_GetTicks();
}

void WindowBackend::report(std::string_view text) {
  // On the window's screen where the cursor stands, as DOS shows it, and
  // on standard output for whoever started us.
  ScreenModel& model = console_model();
  for (const char c : text) model_put_char(model, static_cast<std::uint8_t>(c));
  present(model);
  ConsoleBackend::report(text);
}

void WindowBackend::end_process(int status) {
  hold_blink_ = false;
  // The last screen stays until a key or the window's close; keys pressed
  // before it came up (during the fade) don't count. A run ended otherwise
  // (the window closed, a signal) ends at once.
  while (!closed_ && !signal_exit_pending()) {
    SDL_Event event;
    if (!wait_for_event(ms_until_blink(), event)) {
      if (shown_model_) show(*shown_model_);
      continue;
    }
    if (is_close(event)) break;
    if (event.type == SDL_KEYDOWN && SDL_TICKS_PASSED(event.key.timestamp, last_shown_ticks_) &&
        !is_modifier(event.key.keysym.sym)) {
      KeyQueue ignored;
      if (map_key_press(event.key.keysym.sym, event.key.keysym.mod, ignored) != KeyPress::FullScreen) break;
      toggle_full_screen();
      continue;
    }
    handle(event, nullptr);
  }
  leave(status);
}

void WindowBackend::leave(int status) {
  // The window goes with our connection to the display. Taking it down
  // ourselves first (SDL_DestroyWindow) sent requests that, on a busy
  // machine, could reach the server after the window was gone: Xlib answers
  // such a BadWindow by ending the process with status 1, not ours.
  std::fflush(stdout);
  ::_exit(status);
}

bool window_start() {
  static WindowBackend window;
  std::string why;
  if (!window.open(why)) {
    std::fprintf(stderr, "ZARVFORM: no display to open the window on (%s); start it on a desktop, or without --window in a terminal\n",
                 why.c_str());
    return false;
  }
  signal_exit_install(true);
  console_attach(&window);
  return true;
}
