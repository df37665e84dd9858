/*
 * Runs a program on a pseudo-terminal and plays the terminal in front of it, with libvterm keeping
 * the screen that tests read back. Output reaches that screen only while pump() runs, so the
 * waiting functions call it over and over between their checks. Keys and libvterm's own replies go
 * the other way through write_to_master. start() must come before anything that touches the screen
 * or the child. Columns and rows are counted from 1 here, from 0 in libvterm.
 */
#include "support/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "support/launch.h"

namespace {

// DOS colour of each ANSI colour index, so the emulator paints the 16-colour
// set in the VGA palette and both colour modes can be checked alike.
constexpr int DOS_OF_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// libvterm's cube and grey ramp differ from xterm's; the 256-colour mode is
// checked against xterm's.
std::uint32_t to_rgb(const VTermScreen* screen, VTermColor c) {
  // Indexes below 16 and the default colours go on to libvterm's conversion, which uses the
  // palette set_vga_palette installed.
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) return xterm256_rgb(c.indexed.idx);
  vterm_screen_convert_color_to_rgb(screen, &c);
  return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

// Loops because a write may take only part of the bytes; on an error the rest is dropped without a
// report. `user` points at the descriptor, not at the terminal object.
void write_to_master(const char* s, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = ::write(fd, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

void set_vga_palette(VTermState* state) {
  for (int i = 0; i < 16; ++i) {
    VTermColor c;
    // The low three bits are remapped and the bright bit is kept: ANSI 1 (red) becomes DOS 4, ANSI
    // 9 becomes 4 + 8 = 12.
    const std::uint32_t rgb = VGA_PALETTE[DOS_OF_ANSI[i & 7] + (i & 8)];
    vterm_color_rgb(&c, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    vterm_state_set_palette_color(state, i, &c);
  }
}

void set_bbs_default_colours(VTermState* state) {
  VTermColor fg, bg;
  vterm_color_rgb(&fg, 0xAA, 0xAA, 0xAA);
  vterm_color_rgb(&bg, 0, 0, 0);
  vterm_state_set_default_colors(state, &fg, &bg);
}

PtyTerminal::PtyTerminal() = default;

PtyTerminal::~PtyTerminal() {
  // A status of 0 or more means wait_exit has already reaped the child, and its pid may by now
  // belong to another process. Otherwise the child is killed and then waited for, so that no
  // zombie stays behind.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

int PtyTerminal::on_termprop(int prop, void* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = static_cast<VTermValue*>(value)->boolean;
  return 1;
}

int PtyTerminal::on_pushline(int, const void*, void* user) {
  ++static_cast<PtyTerminal*>(user)->scrolled_lines_;
  return 1;
}

void PtyTerminal::start(const std::string& program, const PtyOptions& options) {
  cp437_ = options.cp437;
  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  VTermState* state = vterm_obtain_state(vt_);
  set_vga_palette(state);
  vterm_state_set_bold_highbright(state, options.bold_is_bright ? 1 : 0);
  // Static because libvterm keeps the pointer rather than a copy. All terminals share the table;
  // `this`, passed as user data, tells them apart.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp p, VTermValue* v, void* u) { return on_termprop(p, v, u); };
  callbacks.sb_pushline = [](int cols, const VTermScreenCell* cells, void* u) {
    return on_pushline(cols, cells, u);
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  // master_ has no descriptor yet. Passing its address lets the callback find the one forkpty
  // stores there later.
  vterm_output_set_callback(vt_, write_to_master, &master_);

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.columns);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    ::setenv("TERM", "xterm", 1);
    // Cleared before options.env is applied, so a test can still set any of these itself.
    for (const char* name : {"COLORTERM", "STY", "TMUX", "ZARVFORM_COLORS", "XTERM_VERSION", "MLTERM"}) ::unsetenv(name);
    // An entry without '=' removes that variable. Only the first '=' splits, so A=b=c sets A to
    // "b=c".
    for (const std::string& e : options.env) {
      const auto eq = e.find('=');
      if (eq == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // The child leaves with _exit, not exit: exit would run the destructor of run_directories in
    // the child and delete directories the tests still use.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    sigset_t blocked;
    sigemptyset(&blocked);
    // The signal mask and ignored signals both survive an exec, so the program starts with them in
    // force.
    for (int sig : options.blocked_signals) sigaddset(&blocked, sig);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    if (!options.stderr_path.empty()) {
      const int fd = ::open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Takes standard error off the terminal, so messages there don't disturb the screen. If the
      // file can't be opened, they still go to the terminal.
      if (fd >= 0) ::dup2(fd, 2);
    }
    exec_program(program, options.args);
    ::_exit(127);
  }
}

void PtyTerminal::send(std::string_view bytes) { write_to_master(bytes.data(), bytes.size(), &master_); }

void PtyTerminal::show_foreign(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

void PtyTerminal::pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left < 0) return;
    // After hang_up() master_ is -1; poll ignores a negative descriptor, so pump() then just lets
    // the time pass.
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[8192];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    // On Linux the read fails with EIO once the program's end is closed, and poll reports the
    // hangup at once each time. The short sleep keeps this loop from spinning until the time is
    // up.
    if (n <= 0) {
      // The program has gone and the pty is closed; nothing more will come.
      ::usleep(1000);
      if (std::chrono::steady_clock::now() >= until) return;
      continue;
    }
    // Kept as raw bytes, before any CP437 decoding; bells() counts in this text.
    output_.append(buffer, static_cast<size_t>(n));
    if (cp437_) {
      const std::string shown = cp437_stream_.decode(std::string_view(buffer, static_cast<std::size_t>(n)));
      vterm_input_write(vt_, shown.data(), shown.size());
    } else {
      vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    }
  }
}

bool PtyTerminal::wait_for(const std::function<bool()>& done, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // `done` is tested before the first pump, so a condition that already holds returns without
  // reading anything, and again after the last pump before giving up.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(20);
  }
  return true;
}

bool PtyTerminal::screen_has(std::string_view utf8) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  // Each row is searched by itself, so text that wraps onto the next row is not found.
  for (int r = 1; r <= rows; ++r)
    if (row_text(r).find(utf8) != std::string::npos) return true;
  return false;
}

bool PtyTerminal::wait_for_text(std::string_view utf8, int timeout_ms) {
  return wait_for([&] { return screen_has(utf8); }, timeout_ms);
}

TermCell PtyTerminal::cell(int column, int row) const {
  VTermScreenCell c{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen_, pos, &c);
  TermCell out;
  // A cell never written holds no character; giving a space for it keeps the later columns of
  // row_text in place.
  if (c.chars[0] == 0) {
    out.text.push_back(' ');
  } else {
    // A cell can hold a base character followed by combining ones.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) append_utf8(out.text, c.chars[i]);
  }
  out.fg = to_rgb(screen_, c.fg);
  out.bg = to_rgb(screen_, c.bg);
  out.bold = c.attrs.bold;
  return out;
}

std::string PtyTerminal::row_text(int row) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string out;
  for (int c = 1; c <= cols; ++c) out += cell(c, row).text;
  return out;
}

// `length` counts cells, not bytes: one cell with a full block gives three bytes of UTF-8.
std::string PtyTerminal::text_at(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length; ++c) out += cell(c, row).text;
  return out;
}

int PtyTerminal::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int PtyTerminal::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

unsigned PtyTerminal::bells() const {
  unsigned n = 0;
  for (char c : output_) n += c == '\a';
  return n;
}

int PtyTerminal::wait_exit(int timeout_ms) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_ >= 0) return status_;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      wait_status_ = st;
      // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pump(50);  // whatever it wrote last
      return status_;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    // Reading while waiting also keeps the pty drained; a program blocked on a full one would
    // never get to its exit.
    pump(10);
  }
}

void PtyTerminal::kill(int sig) { ::kill(pid_, sig); }

bool PtyTerminal::wait_stopped(int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int st = 0;
    // WUNTRACED makes waitpid report a child that has stopped, not just one that has ended.
    if (::waitpid(pid_, &st, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(st)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(10);
  }
}

void PtyTerminal::resize(int columns, int rows) {
  // The screen changes first, so that what the program redraws on the SIGWINCH from TIOCSWINSZ
  // lands on the new size.
  vterm_set_size(vt_, rows, columns);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyTerminal::stop_output(bool stopped) {
  // Flow control is applied at the program's end of the pty. O_NOCTTY keeps that terminal from
  // becoming the test process's controlling one.
  const int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("can't open the terminal's program end");
  ::tcflow(slave, stopped ? TCOOFF : TCOON);
  ::close(slave);
}

void PtyTerminal::hang_up() {
  ::close(master_);
  // Keeps the destructor from closing the same number again, when it may belong to another file.
  master_ = -1;
}

termios PtyTerminal::modes() const {
  // On Linux the master answers with the modes of the program's end, so this shows what the
  // program has set.
  termios t{};
  ::tcgetattr(master_, &t);
  return t;
}

std::string zarvform_path() { return ZARVFORM_EXE; }

namespace {

// Run directories go when the test program ends.
struct RunDirectories {
  std::vector<std::string> paths;
  ~RunDirectories() {
    // With an error_code remove_all reports failures there instead of throwing out of a
    // destructor.
    std::error_code ignored;
    for (const std::string& p : paths) std::filesystem::remove_all(p, ignored);
  }
};
RunDirectories run_directories;

}  // namespace

// The outer directory is listed for removal before the inner one is made, so it goes even when a
// later step throws.
std::string make_run_directory(bool with_program) {
  char templ[] = "/tmp/zarvform-run-XXXXXX";
  if (!::mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
  // One level down, as the scratch folders are: what lands in ".." goes too.
  run_directories.paths.push_back(templ);
  const std::string dir = std::string(templ) + "/run";
  if (::mkdir(dir.c_str(), 0700) != 0) throw std::runtime_error("mkdir failed");
  if (with_program && ::symlink(ZARVFORM_EXE, (dir + "/ZARVFORM.exe").c_str()) != 0)
    throw std::runtime_error("symlink failed");
  return dir;
}

bool start_form(PtyTerminal& term, PtyOptions options) {
  if (options.cwd.empty()) options.cwd = make_run_directory();
  // The wait below needs a screen of at least 80 x 25: a cell outside it reads as a space, and the
  // result would be false after the timeout.
  term.start(zarvform_path(), options);
  // The first paint may arrive over several reads; the bottom-right cell is
  // the last one it sends.
  return term.wait_for([&] { return term.cell(13, 9).text == "\u00B7" && term.cell(80, 25).text == "\u2588"; });
}
