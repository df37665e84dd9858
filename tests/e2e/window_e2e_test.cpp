// The real ZARVFORM.exe --window on an X server of the test's own (Xvfb):
// keys typed through XTEST, the window's picture read back from the server
// and held against the console model's rendering at the window's size, the
// .DIS it saves, and how it ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program_flow.h"
#include "appfile/text_file.h"
#include "console/console.h"
#include "console/signal_exit.h"
#include "data/screen_image.h"
#include "form/form_state.h"
#include "screens/screens.h"
#include "support/pty_terminal.h"
#include "support/run_to_end.h"
#include "support/half_written_file.h"
#include "support/launch.h"
#include "support/scratch_dir.h"
#include "support/screen_expectations.h"
#include "support/sim_console.h"
#include "support/x_display.h"
#include "window/letterbox.h"
#include "window/vga_text.h"
#include "window/window_backend.h"

namespace {

// The sample application, as keys: Enter moves on from a field with text,
// the first two parts of the date move on by themselves.
constexpr const char* SAMPLE_KEYS =
    "Embers\r" "12" "05" "70\r" "Rotterdam\r" "Netherlands\r" "Caf\xC3\xA9 Bar BBS\r" "+31-20-555-0199\r"
    "28800 bps\r" "About 40\r" "Zarvo\r" "None";

// A screen of Xvfb's where the window's default size is twice 720x540.
constexpr int DISPLAY_WIDTH = 1920;
constexpr int DISPLAY_HEIGHT = 1440;

// --- what the window should show: the program's own code on a simulated console ---

// The form after `keys`, one taken a pass.
ScreenModel form_after(const std::string& keys) {
  SimConsole sim;
  start_form();
  sim.type(keys);
  for (std::size_t pass = 0; pass < keys.size() + 3; ++pass) form_pass(PASS_DELAY_MS);
  return sim.screen();
}

ScreenModel conditions_screen() {
  SimConsole sim;
  hide_cursor();
  draw_screen(CONDITIONS_SCREEN);
  return sim.screen();
}

// The screen the program ends on after `keys` and Esc.
ScreenModel closing_screen_after(const std::string& keys) {
  ScratchDir dir;  // the saving step writes its file here
  SimConsole sim;
  start_form();
  sim.type(keys + "\x1b");
  run_form_loop();
  const Ending end = run_to_end([] { shut_down(RunRules::terminal()); });
  EXPECT_EQ(end.status, 0);
  return sim.screen();
}

// Cells that animate (a prompt), left out of a comparison.
struct CellRun {
  int column, row, length;
};

// Empty when the window shows `model` as the VGA would at the window's
// size (the cursor in either of its phases); else how many pixels differ
// and where the first one is.
std::string picture_differences(const XPicture& shown, const ScreenModel& model,
                                const std::vector<CellRun>& animated) {
  if (shown.pixels.empty()) return "no picture";
  const Letterbox box({shown.width, shown.height});
  std::vector<std::uint32_t> lit(shown.pixels.size(), 0), dark(shown.pixels.size(), 0);
  std::array<std::uint32_t, VGA_PIXELS> vga{};
  render_vga(model, {true, true}, vga);
  box.scale(vga, {0, 0, VGA_WIDTH, VGA_HEIGHT}, lit.data(), shown.width);
  render_vga(model, {false, true}, vga);
  box.scale(vga, {0, 0, VGA_WIDTH, VGA_HEIGHT}, dark.data(), shown.width);

  const PixelRect p = box.picture();
  int count = 0;
  std::string first;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * shown.width + x;
      if (shown.pixels[i] == lit[i] || shown.pixels[i] == dark[i]) continue;
      if (x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height) {
        const int column = box.source_x(x) / VGA_CELL_WIDTH + 1, row = box.source_y(y) / VGA_CELL_HEIGHT + 1;
        bool skip = false;
        for (const CellRun& a : animated) skip = skip || (row == a.row && column >= a.column && column < a.column + a.length);
        if (skip) continue;
        if (first.empty())
          first = "first at " + std::to_string(x) + "," + std::to_string(y) + " (cell " + std::to_string(column) + "," +
                  std::to_string(row) + ")";
      } else if (first.empty()) {
        first = "first in the black bars at " + std::to_string(x) + "," + std::to_string(y);
      }
      ++count;
    }
  return count ? std::to_string(count) + " pixels differ, " + first : "";
}

const std::vector<CellRun> FORM_PROMPT{{FORM_PROMPT_COLUMN, FORM_PROMPT_ROW, PROMPT_CELLS}};
const std::vector<CellRun> QUIT_PROMPT_CELLS{{QUIT_PROMPT_COLUMN, QUIT_PROMPT_ROW, PROMPT_CELLS}};

class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb); the window is not tried";
    ASSERT_TRUE(server_.start(DISPLAY_WIDTH, DISPLAY_HEIGHT)) << "Xvfb did not start";
    x_ = std::make_unique<XSession>(server_.display());
    ASSERT_TRUE(x_->connected());
    x_->add_key_for(U'\u00E9');
    options_.cwd = make_run_directory();
    options_.stderr_path = make_run_directory(false) + "/stderr";
    options_.args = {"--window"};
    options_.env = {"DISPLAY=" + server_.display(), "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"};
  }

  // Starts the program and waits for its window.
  unsigned long start() {
    program_.start(zarvform_path(), options_);
    const unsigned long window = x_->wait_for_window("ZARVFORM", 10000);
    if (window) x_->focus(window);
    return window;
  }

  // Waits until the window shows `model`; the differences left when not.
  std::string wait_for_picture(unsigned long window, const ScreenModel& model, const std::vector<CellRun>& animated,
                               int timeout_ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string differences;
    do {
      differences = picture_differences(x_->picture(window), model, animated);
      if (differences.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    } while (std::chrono::steady_clock::now() < until);
    return differences;
  }

  XvfbServer server_;
  std::unique_ptr<XSession> x_;
  PtyOptions options_;
  PtyTerminal program_;
};

TEST_F(WindowEndToEnd, TheUserFillsInTheFormReadsTheConditionsAndSaves) {
  const ScreenModel empty_form = form_after("");
  const ScreenModel filled_form = form_after(SAMPLE_KEYS);
  const ScreenModel conditions = conditions_screen();
  // The window's closing screen names the folder the file went to, too.
  ScreenModel closing = closing_screen_after(SAMPLE_KEYS);
  for (const char c : "Saved In " + options_.cwd + "\r\n") model_put_char(closing, static_cast<std::uint8_t>(c));

  const unsigned long window = start();
  ASSERT_NE(window, 0u) << "no window came up";
  const XPicture first = x_->picture(window);
  EXPECT_EQ((WindowSize{first.width, first.height}), default_window_size({DISPLAY_WIDTH, DISPLAY_HEIGHT}));
  EXPECT_EQ(wait_for_picture(window, empty_form, FORM_PROMPT), "");

  x_->type(SAMPLE_KEYS);
  EXPECT_EQ(wait_for_picture(window, filled_form, FORM_PROMPT, 20000), "") << "the typed answers";
  x_->key("F1");
  EXPECT_EQ(wait_for_picture(window, conditions, QUIT_PROMPT_CELLS), "") << "the conditions";
  x_->key("Escape");
  EXPECT_EQ(wait_for_picture(window, filled_form, FORM_PROMPT), "") << "the form again, every answer in it";

  // Esc saves; a key pressed during the fade doesn't end the closing screen.
  x_->key("Escape");
  x_->type("x");
  EXPECT_EQ(wait_for_picture(window, closing, {}, 15000), "") << "the closing screen";
  EXPECT_EQ(read_bytes(options_.cwd + "/Caf\xC3\xA9_Bar.DIS"), sample_application_file());
  EXPECT_EQ(program_.wait_exit(500), -1) << "the window stays until a key";
  x_->key("space");
  EXPECT_EQ(program_.wait_exit(5000), 0);
  EXPECT_EQ(program_.output(), "") << "nothing in the terminal it was started from";
  EXPECT_EQ(read_bytes(options_.stderr_path), "");
}

TEST_F(WindowEndToEnd, ClosingTheWindowIsAHangUpThatSavesNothing) {
  const ScreenModel typed = form_after("Embers\r120570\rRotterdam\rNetherlands\rCaf\xC3\xA9 Bar BBS");
  const unsigned long window = start();
  ASSERT_NE(window, 0u) << "no window came up";
  x_->type("Embers\r120570\rRotterdam\rNetherlands\rCaf\xC3\xA9 Bar BBS");
  EXPECT_EQ(wait_for_picture(window, typed, FORM_PROMPT, 15000), "");
  x_->close(window);
  EXPECT_EQ(program_.wait_exit(5000), 129) << "as SIGHUP ends it; it said: " << read_bytes(options_.stderr_path);
  EXPECT_EQ(describe(snapshot(options_.cwd)), describe(snapshot(make_run_directory()))) << "only the program";
}

TEST_F(WindowEndToEnd, ResizedThePictureStays4To3InBlackBarsAtItsNewSize) {
  const ScreenModel form = form_after("");
  const unsigned long window = start();
  ASSERT_NE(window, 0u) << "no window came up";
  EXPECT_EQ(wait_for_picture(window, form, FORM_PROMPT), "");
  EXPECT_TRUE(x_->resizable(window)) << "its size hints pin it to one size";
  for (const WindowSize size : {WindowSize{1000, 700}, WindowSize{720, 900}, WindowSize{1440, 1080}}) {
    x_->resize(window, size.width, size.height);
    EXPECT_EQ(wait_for_picture(window, form, FORM_PROMPT), "") << size.width << "x" << size.height;
    const XPicture shown = x_->picture(window);
    EXPECT_EQ((WindowSize{shown.width, shown.height}), size);
  }
}

// Its hints keep it at one source pixel per screen pixel at least, where
// the text stays readable; Alt+Enter twice gives back what it was, its size
// and place, or maximized (on a window manager's screen, which full screen
// and maximizing need).
TEST_F(WindowEndToEnd, KeepsAReadableSizeAndAltEnterTwiceGivesBackWhatItWas) {
  if (!WindowManager::installed()) GTEST_SKIP() << "needs openbox, a window manager for full screen (Debian: openbox)";
  WindowManager manager;
  ASSERT_TRUE(manager.start(server_.display())) << "openbox did not take the screen";
  const ScreenModel form = form_after("");
  const unsigned long window = start();
  ASSERT_NE(window, 0u) << "no window came up; the program said: " << read_bytes(options_.stderr_path);
  EXPECT_EQ(wait_for_picture(window, form, FORM_PROMPT), "");
  EXPECT_EQ(x_->minimum_size(window), (ScreenPlace{0, 0, 720, 540}));

  const auto full_screen = [&] {
    const ScreenPlace g = x_->geometry(window);
    return g == ScreenPlace{0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT};
  };
  const auto shown = [&] {
    const ScreenPlace g = x_->geometry(window);
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
           std::to_string(g.height) + (x_->maximized(window) ? " maximized" : "");
  };
  x_->resize(window, 900, 700);
  x_->move(window, 200, 150);
  ASSERT_TRUE(program_.wait_for([&] { return x_->geometry(window).width == 900; }, 5000)) << shown();
  program_.pump(300);
  const ScreenPlace placed = x_->geometry(window);
  x_->focus(window);
  x_->alt_key("Return");
  EXPECT_TRUE(program_.wait_for(full_screen, 5000)) << shown();
  x_->alt_key("Return");
  EXPECT_TRUE(program_.wait_for([&] { return x_->geometry(window) == placed; }, 5000)) << shown();

  x_->maximize(window);
  ASSERT_TRUE(program_.wait_for([&] { return x_->maximized(window); }, 5000)) << shown();
  program_.pump(300);
  const ScreenPlace maximized = x_->geometry(window);
  x_->alt_key("Return");
  EXPECT_TRUE(program_.wait_for(full_screen, 5000)) << shown();
  x_->alt_key("Return");
  EXPECT_TRUE(program_.wait_for([&] { return x_->maximized(window) && x_->geometry(window) == maximized; }, 5000))
      << shown();
  EXPECT_EQ(wait_for_picture(window, form, FORM_PROMPT), "");
}

TEST_F(WindowEndToEnd, ARunTimeErrorReportStaysInTheWindowUntilAKey) {
  // Started where ZARVFORM.exe is not: the report on the cleared screen,
  // on standard output too, and its error number as the status.
  options_.cwd = make_run_directory(false);
  const unsigned long window = start();
  ASSERT_NE(window, 0u) << "no window came up";
  ASSERT_TRUE(program_.wait_for([&] { return program_.output().find("\r\n") != std::string::npos; }));
  // The terminal turns the report's line feed into CR LF of its own.
  const std::string report = program_.output().substr(0, program_.output().find('\r')) + "\r\n";
  EXPECT_TRUE(is_report(report, 2, "\r\n")) << report;
  EXPECT_EQ(program_.output(), report.substr(0, report.size() - 1) + "\r\n");
  ScreenModel reported;
  for (const char c : report) model_put_char(reported, static_cast<std::uint8_t>(c));
  EXPECT_EQ(wait_for_picture(window, reported, {}), "");
  EXPECT_EQ(program_.wait_exit(300), -1) << "the window stays until a key";
  x_->key("Return");
  EXPECT_EQ(program_.wait_exit(5000), 2);
}

TEST_F(WindowEndToEnd, WithoutATerminalAsFromADesktopMenuItWorksTheSame) {
  // No controlling terminal, nothing on the standard descriptors.
  const ScreenModel reminder = closing_screen_after("");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::setenv("DISPLAY", server_.display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (::chdir(options_.cwd.c_str()) != 0) ::_exit(126);
    exec_program(zarvform_path(), {"--window"});
    ::_exit(127);
  }
  const unsigned long window = x_->wait_for_window("ZARVFORM", 10000);
  EXPECT_NE(window, 0u) << "no window came up";
  if (window) {
    x_->focus(window);
    x_->key("Escape");
    EXPECT_EQ(wait_for_picture(window, reminder, {}, 15000), "") << "the reminder for an empty Boardname";
    x_->key("space");
  }
  int status = -1;
  for (int waited_ms = 0; waited_ms < 5000 && ::waitpid(pid, &status, WNOHANG) == 0; waited_ms += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!WIFEXITED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A signal from the terminal it was started from (Ctrl-C, a hang-up, a
// kill) while the .DIS is being written: in a child that opens the real
// window and writes through the real text file, the signal comes mid-write.
// Ctrl-C ends it by the signal, the half-written file taken away; SIGHUP
// and SIGTERM are only noted, for the run's rules, and the write goes on.
TEST_F(WindowEndToEnd, ASignalMidWriteEndsItAndLeavesNoTemporaryFile) {
  constexpr int NOT_NOTED = 93;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("DISPLAY", server_.display().c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
      if (!window_start()) ::_exit(89);
      TextFile file;
      write_half_of_an_application(file);
      ::raise(sig);
      if (!text_file_close(file)) ::_exit(92);
      ::_exit(signal_exit_pending() == sig ? 0 : NOT_NOTED);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (sig == SIGINT) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_EQ(describe(snapshot()), "");
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      const std::vector<DirEntry> after = snapshot();
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].content, std::string(300, 'a'));
    }
  }
}

// Each way of having no display: one line that names what was tried and
// why it failed (no line of a library's own), status 1, nothing written.
TEST(WindowWithoutDisplay, SaysSoInOneLineAndEndsWithStatus1) {
  const struct {
    std::vector<std::string> env;
    std::string reason;
  } cases[] = {
      {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {{"SDL_VIDEODRIVER=bogus", "DISPLAY=:77"}, "SDL_VIDEODRIVER=bogus can't be opened: bogus not available"},
      {{"WAYLAND_DISPLAY=wayland-0"}, "WAYLAND_DISPLAY=wayland-0 needs XDG_RUNTIME_DIR, which is not set"},
      {{"DISPLAY=:77", "WAYLAND_DISPLAY=wayland-0"},
       "DISPLAY=:77 can't be opened: x11 not available; WAYLAND_DISPLAY=wayland-0 needs XDG_RUNTIME_DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    PtyOptions options;
    options.cwd = make_run_directory();
    options.stderr_path = make_run_directory(false) + "/stderr";
    options.args = {"--window"};
    options.env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"};
    options.env.insert(options.env.end(), c.env.begin(), c.env.end());
    const auto before = snapshot(options.cwd);
    PtyTerminal t;
    t.start(zarvform_path(), options);
    EXPECT_EQ(t.wait_exit(10000), 1);
    const std::string said = read_bytes(options.stderr_path);
    EXPECT_TRUE(said.starts_with("ZARVFORM: no display to open the window on (")) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    EXPECT_EQ(t.output(), "") << "the terminal is left as it was";
    EXPECT_TRUE((t.modes().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)) << "still in its own modes";
    EXPECT_EQ(describe(snapshot(options.cwd)), describe(before)) << "nothing written";
  }
}

}  // namespace
