/*
 * Starts an X server and a window manager as child processes, and acts as a client of that server
 * to find windows, press keys in them and read back their pixels and state. The server has to be
 * up first, because the display name it settles on is what the other two connect to. Xlib queues
 * requests, so methods that change something finish with XSync, which returns once the server has
 * handled them; a window manager or program may still react later. X errors are ignored for the
 * whole process, so a vanished window shows up as an empty or zero result.
 */
#include "support/x_display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A window that goes while a test looks at it (a window manager's own, one
// closing) makes Xlib's default handler end the test program: such a
// query just finds nothing.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // The last entry has no colon after it, so npos is cut down to the string's size. For
    // "/usr/bin:/bin" the ends are 8 and 13; start then becomes 14 and the loop stops.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// --- a window manager ------------------------------------------------------------

bool WindowManager::installed() { return on_path("openbox"); }

// True only once the manager has been seen to frame a window. On a later failure the child may
// still be running; pid_ keeps it for the destructor to end.
bool WindowManager::start(const std::string& display) {
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // It has the screen once it names itself on the root window.
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  // The handler belongs to Xlib as a whole, not to this connection, so it stays in place after the
  // display is closed.
  XSetErrorHandler(ignore_x_error);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  bool running = false;
  for (int waited_ms = 0; waited_ms < 10000 && !running; waited_ms += 20) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // Success only says that the request went through, also when the property does not exist yet;
    // the single window id in it is what counts.
    if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                           &data) == Success && data) {
      running = count == 1;
      XFree(data);
    }
    if (!running) pause_ms(20);
  }
  // ... and it manages windows once a window of ours, mapped, gets a frame.
  // openbox names itself before it is ready, and a window mapped before
  // then stays unmapped for good: the probe is mapped again until it takes.
  bool managing = false;
  if (running) {
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    for (int waited_ms = 0; waited_ms < 30000 && !managing; waited_ms += 100) {
      // Mapped afresh at 0, 500, 1000 ms and so on, with a look every 100 ms between, so the
      // manager has time to frame the probe before it is unmapped again.
      if (waited_ms % 500 == 0) {
        XUnmapWindow(x, probe);
        XMapWindow(x, probe);
        XSync(x, False);
      }
      pause_ms(100);
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(x, probe, &root, &parent, &children, &count)) {
        // Framing gives the window a new parent; until then the probe is a direct child of the
        // root.
        managing = parent != root;
        if (children) XFree(children);
      }
    }
    XDestroyWindow(x, probe);
    XSync(x, False);
  }
  XCloseDisplay(x);
  return managing;
}

WindowManager::~WindowManager() {
  // kill takes 0 as the caller's own process group and -1 as every process it may signal, so
  // neither may get past here.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

// --- the server --------------------------------------------------------------------


bool XvfbServer::installed() { return on_path("Xvfb"); }

// Leaves the choice of display number to the server, which avoids clashes between test runs, and
// returns once that number has been read: "99" and a newline make display_ ":99".
bool XvfbServer::start(int width, int height) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // The server says on this descriptor which display number it found free.
    ::close(pipe_fds[0]);
    // When the pipe's end is already descriptor 3 it must be left alone: the close below would
    // shut the very descriptor the server is to write to.
    if (pipe_fds[1] != 3) {
      ::dup2(pipe_fds[1], 3);
      ::close(pipe_fds[1]);
    }
    // Opened after descriptor 3 is in use, so it cannot land on that number itself.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string number;
  pollfd p{pipe_fds[0], POLLIN, 0};
  // The parent has closed its own writing end, so a server that fails to start gives end of file
  // here at once instead of a ten-second wait, and number stays empty.
  while (::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(pipe_fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  return true;
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// --- a client of it ------------------------------------------------------------------

XSession::XSession(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  XSetErrorHandler(ignore_x_error);
}

// A failed XOpenDisplay leaves display_ null. Only the destructor allows for that; the other
// methods need an open connection.
XSession::~XSession() {
  if (display_) XCloseDisplay(display_);
}

// Gives a glyph that no key produces a key of its own, so that tap can find it. Latin-1 glyphs are
// their own keysyms (U+00E9 is 0xE9), others get 0x01000000 added (U+20AC is 0x010020AC). With no
// spare key left, the map stays as it was.
void XSession::add_key_for(char32_t glyph) {
  const KeySym keysym = glyph < 0x100 ? glyph : 0x01000000 + glyph;
  if (XKeysymToKeycode(display_, keysym) != 0) return;
  int first = 0, last = 0, per_key = 0;
  XDisplayKeycodes(display_, &first, &last);
  KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &per_key);
  for (int code = last; code >= first; --code) {
    bool spare = true;
    // The map holds per_key keysyms for each key code, beginning at first; a key is spare when all
    // of its entries are empty.
    for (int k = 0; k < per_key; ++k) spare = spare && map[(code - first) * per_key + k] == NoSymbol;
    if (!spare) continue;
    // The same keysym with and without Shift, so tap finds it in the unshifted place and leaves
    // Shift alone.
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display_, code, 2, both, 1);
    break;
  }
  XFree(map);
  XSync(display_, False);
}

namespace {

// A viewable window named `title` among `under`'s children, or theirs (a
// window manager puts each top-level window into a frame of its own).
Window find_window(Display* display, Window under, const std::string& title, int depth) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes{};
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(name);
    }
    if (!found && depth > 0) found = find_window(display, children[i], title, depth - 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

unsigned long XSession::wait_for_window(const std::string& title, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    // A depth of 3 reaches four levels below the root, which leaves room for a frame's nested
    // windows. The first look comes before the clock is checked, so even a timeout of 0 gets one.
    if (const Window found = find_window(display_, DefaultRootWindow(display_), title, 3)) return found;
    pause_ms(20);
  } while (std::chrono::steady_clock::now() < until);
  return 0;
}

// The server refuses focus to a window that is not viewable, and that error is ignored; a window
// from wait_for_window was viewable when found.
void XSession::focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

XPicture XSession::picture(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return {};
  return picture(window, 0, 0, attributes.width, attributes.height);
}

// x and y count from the window's own top left corner. If the server refuses the rectangle, the
// picture comes back empty with no pixels.
XPicture XSession::picture(unsigned long window, int x, int y, int width, int height) {
  XPicture picture;
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // These x and y hide the parameters on purpose of indexing: they count within the fetched image,
  // which starts at 0,0 wherever the rectangle lay.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return picture;
}

// Presses and releases one key, and does nothing for a keysym that no key carries; add_key_for has
// to come first for those.
void XSession::tap(unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) return;
  // Shift is needed when the key gives something else without it: for "A" the plain key gives "a",
  // so Shift goes down before the key and up after it.
  const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
  XSync(display_, False);
  pause_ms(8);  // keys apart in time, as fingers press them
}

void XSession::type(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The mask keeps the lead byte's payload bits: for C3 A9 the length is 2, 0x7F >> 2 is 0x1F,
    // and 3 << 6 | 0x29 makes 0xE9. A sequence cut short by the end of the text stops at the bound
    // below.
    char32_t glyph = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
      glyph = glyph << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Either character is one press of Return, so "\r\n" presses it twice.
    if (glyph == '\r' || glyph == '\n') tap(XK_Return);
    else tap(glyph < 0x100 ? glyph : 0x01000000 + glyph);
  }
}

void XSession::key(const char* keysym_name) { tap(XStringToKeysym(keysym_name)); }

// A window manager gets such a request in the server's place and may answer it later or
// differently, so poll geometry for the size that results.
void XSession::resize(unsigned long window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

bool XSession::resizable(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return true;  // no hints: any size
  // Equal minimum and maximum in both directions, say 640x400 for both, leave no other size to
  // choose; both flags must be set for the fields to mean anything.
  const bool pinned = (hints.flags & PMinSize) && (hints.flags & PMaxSize) && hints.min_width == hints.max_width &&
                      hints.min_height == hints.max_height;
  return !pinned;
}

ScreenPlace XSession::minimum_size(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize)) return {};
  return {0, 0, hints.min_width, hints.min_height};
}

ScreenPlace XSession::geometry(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which is the frame under a window
  // manager. Translating the window's 0,0 gives the place on the screen: 1,20 within a frame at
  // 100,100 is 101,120.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

void XSession::move(unsigned long window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

// Asks the window manager through a message to the root window, so without a manager nothing
// happens. Both directions go in one message, and maximized tells when it has taken effect.
void XSession::maximize(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // from an application, as a pager or task bar sends it
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
}

bool XSession::maximized(unsigned long window) {
  const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  const Atom vert = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horz = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, state, 0, 32, False, XA_ATOM, &type, &format, &count, &left, &data) !=
          Success || !data)
    return false;
  // Xlib hands out format 32 properties as an array of longs, even where a long has 64 bits, so
  // the data can be read as Atoms directly.
  const Atom* atoms = reinterpret_cast<const Atom*>(data);
  bool has_vert = false, has_horz = false;
  for (unsigned long i = 0; i < count; ++i) {
    has_vert = has_vert || atoms[i] == vert;
    has_horz = has_horz || atoms[i] == horz;
  }
  XFree(data);
  // A window stretched in one direction only does not count.
  return has_vert && has_horz;
}

// Alt stays down for the whole of tap, including its pause, so the program sees the key while Alt
// is still held.
void XSession::alt_key(const char* keysym_name) {
  const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
  XTestFakeKeyEvent(display_, alt, True, CurrentTime);
  tap(XStringToKeysym(keysym_name));
  XTestFakeKeyEvent(display_, alt, False, CurrentTime);
  XSync(display_, False);
  pause_ms(8);
}

// Asks the program to close its window, as a title bar's close button does, so it can run its own
// ending; the window may still exist on return.
void XSession::close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}
