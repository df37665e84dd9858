// An X server of the test's own (Xvfb, on a display number it finds free)
// and what a test does on it as a user would: find the program's window,
// read its picture back from the server, type on it through XTEST, and
// close it as a window manager does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;

class XvfbServer {
 public:
  // Whether Xvfb is installed (on PATH).
  static bool installed();

  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts one with a screen of that size; false when it didn't come up.
  bool start(int width, int height);
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct XPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row-major
};

// A window manager on a test's display (openbox): for what only a window
// manager does, such as maximizing and full screen.
class WindowManager {
 public:
  static bool installed();

  WindowManager() = default;
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // Starts it on `display`; false when it did not take the screen.
  bool start(const std::string& display);

 private:
  pid_t pid_ = -1;
};

// A window's place on the screen and its size.
struct ScreenPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenPlace&) const = default;
};

class XSession {
 public:
  explicit XSession(const std::string& display);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  bool connected() const { return display_ != nullptr; }

  // Puts `glyph` on a spare key of the keyboard map, for type() to reach
  // characters the US map lacks. Done before the program starts, so that
  // its keyboard map has it from the start.
  void add_key_for(char32_t glyph);

  // The top-level window titled `title` once it is shown; 0 when none
  // came within the time.
  unsigned long wait_for_window(const std::string& title, int timeout_ms);
  // Gives the window the keyboard, as clicking into it would.
  void focus(unsigned long window);
  XPicture picture(unsigned long window);
  // Only the part of width x height pixels at x, y.
  XPicture picture(unsigned long window, int x, int y, int width, int height);

  // Presses and releases keys through XTEST: each character of the UTF-8
  // text, with Shift where the keyboard map wants it; or one key by its
  // keysym name ("Return", "F1", "Escape").
  void type(std::string_view utf8);
  void key(const char* keysym_name);

  // Resizes the window, as a user dragging its border does.
  void resize(unsigned long window, int width, int height);
  // Whether the window lets a window manager resize it: its size hints do
  // not pin it to one size. (Xvfb has no window manager: resize() above
  // works whatever they say.)
  bool resizable(unsigned long window);

  // The smallest size the window's hints let a window manager give it;
  // 0x0 when they name none.
  ScreenPlace minimum_size(unsigned long window);
  // Where the window is on the screen, and its size.
  ScreenPlace geometry(unsigned long window);
  void move(unsigned long window, int x, int y);
  // Asks the window manager to maximize the window, as its button does;
  // whether the window manager has it maximized.
  void maximize(unsigned long window);
  bool maximized(unsigned long window);
  // One key by its keysym name with Alt held.
  void alt_key(const char* keysym_name);

  // What the window manager sends for the close button.
  void close(unsigned long window);

 private:
  void tap(unsigned long keysym);
  _XDisplay* display_ = nullptr;
};
