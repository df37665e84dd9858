// Whatever ends a run, in every mode: once an Esc has reached the program
// the answers are kept, with every key typed before it; without one nothing
// is saved and the ending has its own status (and, in a door, its log line).
// One row per mode x ending x moment that exists; each checks the file and
// its content, the status as waitpid sees it, and the door's log line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/door_caller.h"
#include "support/pty_terminal.h"
#include "support/scratch_dir.h"
#include "support/x_display.h"

namespace {

enum class Mode { Terminal, DoorSocket, DoorPty, Window };
enum class End { HangUp, SigHup, SigTerm, Close };
enum class Moment {
  BeforeEsc,     // the keys taken, no Esc
  EscQueued,     // fifteen keys and Esc in one write, the ending at once
  EscInItsWait,  // the keys taken, then Esc alone and the ending before its wait is over
  Fade,          // Esc read, the save prompt up
  ClosingScreen, // the file written, the last screen up
};

// Fifteen keys: every field up to a two-letter Boardname.
constexpr std::string_view KEYS = "A\r010170\rP\rD\rDk";
const char* const FILE_LINES[] = {
    "      Sysop Handle        : A\r\n",  "      Date Of Birth       : 01/01/70\r\n",
    "      City                : P\r\n",  "      Country             : D\r\n",
    "      Boardname           : Dk\r\n",
};

struct Row {
  Mode mode;
  End end;
  Moment moment;
};

bool door(Mode m) { return m == Mode::DoorSocket || m == Mode::DoorPty; }

std::string name_of(const Row& r) {
  static const char* const MODES[] = {"Terminal", "DoorSocket", "DoorPty", "Window"};
  static const char* const ENDS[] = {"HangUp", "SIGHUP", "SIGTERM", "Close"};
  static const char* const MOMENTS[] = {"BeforeEsc", "EscQueued", "EscInItsWait", "Fade", "ClosingScreen"};
  return std::string(MODES[static_cast<int>(r.mode)]) + "_" + ENDS[static_cast<int>(r.end)] + "_" +
         MOMENTS[static_cast<int>(r.moment)];
}

void PrintTo(const Row& r, std::ostream* os) { *os << name_of(r); }

// The ending as the door's log words it.
std::string log_word(End e) {
  switch (e) {
    case End::HangUp: return "hung up";
    case End::SigHup: return "SIGHUP";
    case End::SigTerm: return "SIGTERM";
    case End::Close: return "window closed";
  }
  return "";
}

// One run of the real program in one mode, driven as its user and its
// board would.
class ProgramRun {
 public:
  virtual ~ProgramRun() = default;
  // Started, the form up; `long_esc_wait`: a lone Esc waits 5 s for more
  // bytes, where the program lets the user say so.
  virtual bool start(bool long_esc_wait) = 0;
  virtual void type(std::string_view keys) = 0;
  // Whether the keys typed are all taken: the Boardname shows them.
  virtual bool keys_taken() = 0;
  // Whether the program has read what was typed: the first key shows. (A
  // pseudo-terminal's hang-up drops what the program has not read.)
  virtual bool first_key_read() { return true; }
  // Whether the fade has begun after the keys were taken and Esc typed: the
  // save prompt up, or where a door sends it at the line's pace, a moment
  // for the Esc and no file yet.
  virtual bool fading() = 0;
  // Time for the program to read a key nothing shows (a lone Esc): a
  // pseudo-terminal's hang-up drops what the program has not read.
  virtual void let_it_read() {}
  virtual void end(End e) = 0;
  // The waitpid status; -1 when it did not end in time.
  virtual int wait_status() = 0;
  virtual std::string directory() = 0;
  virtual std::string said() { return ""; }
  // Reads what the program shows until `done` holds; false when it never does.
  virtual bool wait_for(const std::function<bool()>& done) = 0;
};

class TerminalRun : public ProgramRun {
 public:
  explicit TerminalRun(bool door) : door_(door) {}
  bool start(bool long_esc_wait) override {
    options_.cwd = make_run_directory();
    if (long_esc_wait) options_.env = {"ESCDELAY=5000"};
    if (door_) {
      // The board's standard I/O on a pseudo-terminal: CP437, no telnet.
      options_.args = {"--stdio"};
      options_.cp437 = true;
    }
    return start_form(t_, options_);
  }
  bool first_key_read() override {
    return t_.wait_for([&] { return t_.text_at(13, 9, 1) == "A"; });
  }
  void type(std::string_view keys) override { t_.send(keys); }
  // A door on a pseudo-terminal sends its frames slowly: a key shows about
  // every half second (the door's pacing, as it stands, on a pty).
  bool keys_taken() override {
    return t_.wait_for([&] { return t_.text_at(44, 11, 2) == "Dk"; }, door_ ? 20000 : 5000);
  }
  bool fading() override {
    if (door_) return door_fading();
    return t_.wait_for([&] { return t_.text_at(33, 23, 17) == "PRESS ESC TO SAVE" && !t_.cursor_visible(); });
  }
  // A door sends the save prompt at the line's pace, which may be after
  // the fade: the keys shown, a pass or two for the Esc, and no file yet.
  bool door_fading() {
    t_.pump(700);
    return t_.wait_exit(0) == -1 && !std::filesystem::exists(options_.cwd + "/Dk.DIS");
  }
  void let_it_read() override { t_.pump(200); }
  std::string said() override {
    return std::to_string(t_.output().size()) + " bytes shown; rows 9, 11: " + t_.row_text(9) + " / " + t_.row_text(11);
  }
  void end(End e) override {
    if (e == End::HangUp) t_.hang_up();
    else t_.kill(e == End::SigHup ? SIGHUP : SIGTERM);
  }
  int wait_status() override { return t_.wait_exit(10000) < 0 ? -1 : t_.wait_status(); }
  std::string directory() override { return options_.cwd; }
  bool wait_for(const std::function<bool()>& done) override { return t_.wait_for(done, 10000); }

 private:
  bool door_;
  PtyOptions options_;
  PtyTerminal t_;
};

class DoorSocketRun : public ProgramRun {
 public:
  bool start(bool) override { return start_door_form(t_); }
  void type(std::string_view keys) override { t_.type(keys); }
  bool keys_taken() override {
    return t_.wait_for([&] { return t_.text_at(44, 11, 2) == "Dk"; });
  }
  // The save prompt goes at the line's pace, which may be after the fade:
  // the keys shown, a pass or two for the Esc, and no file yet.
  bool fading() override {
    t_.pump(300);
    return t_.wait_exit(0) == -1 && !std::filesystem::exists(t_.directory() + "/Dk.DIS");
  }
  // The board's signal comes once the caller's keys have reached the door.
  bool first_key_read() override {
    return t_.wait_for([&] { return t_.text_at(13, 9, 1) == "A"; });
  }
  void end(End e) override {
    if (e == End::HangUp) t_.hang_up();
    else t_.kill(e == End::SigHup ? SIGHUP : SIGTERM);
  }
  int wait_status() override { return t_.wait_exit(10000) < 0 ? -1 : t_.wait_status(); }
  std::string directory() override { return t_.directory(); }
  std::string said() override { return t_.error_output() + "rows 11, 23: " + t_.row_text(11) + " / " + t_.row_text(23); }
  bool wait_for(const std::function<bool()>& done) override { return t_.wait_for(done); }

 private:
  DoorCaller t_;
};

constexpr int DISPLAY_WIDTH = 1280, DISPLAY_HEIGHT = 1024;

class WindowRun : public ProgramRun {
 public:
  bool start(bool) override {
    if (!server_.start(DISPLAY_WIDTH, DISPLAY_HEIGHT)) return false;
    x_ = std::make_unique<XSession>(server_.display());
    if (!x_->connected()) return false;
    options_.cwd = make_run_directory();
    options_.args = {"--window"};
    options_.env = {"DISPLAY=" + server_.display(), "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=dummy"};
    program_.start(zarvform_path(), options_);
    window_ = x_->wait_for_window("ZARVFORM", 10000);
    if (window_) x_->focus(window_);
    return window_ != 0;
  }
  void type(std::string_view keys) override {
    for (const char c : keys) {
      if (c == '\x1b') x_->key("Escape");
      else x_->type(std::string(1, c));
    }
  }
  // The window's picture is its own test's; here the program's own pace
  // stands in: a key a pass of 60 ms, with room to spare.
  bool keys_taken() override {
    program_.pump(static_cast<int>(KEYS.size()) * 60 + 1500);
    return true;
  }
  bool fading() override {
    program_.pump(500);
    return program_.wait_exit(0) == -1 && !std::filesystem::exists(options_.cwd + "/Dk.DIS");
  }
  void end(End e) override {
    if (e == End::Close) x_->close(window_);
    else program_.kill(e == End::SigHup ? SIGHUP : SIGTERM);
  }
  int wait_status() override { return program_.wait_exit(10000) < 0 ? -1 : program_.wait_status(); }
  std::string directory() override { return options_.cwd; }
  bool wait_for(const std::function<bool()>& done) override { return program_.wait_for(done, 10000); }

 private:
  XvfbServer server_;
  std::unique_ptr<XSession> x_;
  PtyOptions options_;
  PtyTerminal program_;
  unsigned long window_ = 0;
};

std::unique_ptr<ProgramRun> run_for(Mode m) {
  switch (m) {
    case Mode::Terminal: return std::make_unique<TerminalRun>(false);
    case Mode::DoorPty: return std::make_unique<TerminalRun>(true);
    case Mode::DoorSocket: return std::make_unique<DoorSocketRun>();
    case Mode::Window: return std::make_unique<WindowRun>();
  }
  return nullptr;
}

std::vector<std::string> left_behind(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "ZARVFORM.exe") names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Endings : public testing::TestWithParam<Row> {};

TEST_P(Endings, AnEscThatReachedTheProgramIsAnApplicationKept) {
  const Row& row = GetParam();
  if (row.mode == Mode::Window && !XvfbServer::installed())
    GTEST_SKIP() << "Xvfb is not installed (Debian: xvfb); the window is not tried";
  const std::unique_ptr<ProgramRun> run = run_for(row.mode);
  ASSERT_TRUE(run->start(row.moment == Moment::EscInItsWait)) << run->said();

  switch (row.moment) {
    case Moment::BeforeEsc:
      run->type(KEYS);
      ASSERT_TRUE(run->keys_taken()) << run->said();
      break;
    case Moment::EscQueued:
      // The passes take a key each 60 ms: the Esc waits behind the others.
      run->type(std::string(KEYS) + "\x1b");
      ASSERT_TRUE(run->first_key_read());
      break;
    case Moment::EscInItsWait:
      run->type(KEYS);
      ASSERT_TRUE(run->keys_taken()) << run->said();
      run->type("\x1b");
      run->let_it_read();
      break;
    case Moment::Fade:
      run->type(KEYS);
      ASSERT_TRUE(run->keys_taken()) << run->said();
      run->type("\x1b");
      ASSERT_TRUE(run->fading()) << run->said();
      break;
    case Moment::ClosingScreen:
      run->type(std::string(KEYS) + "\x1b");
      ASSERT_TRUE(run->wait_for([&] { return std::filesystem::exists(run->directory() + "/Dk.DIS"); }))
          << "the file is written";
      break;
  }
  run->end(row.end);

  const int status = run->wait_status();
  ASSERT_NE(status, -1) << "still running";
  const bool saved = row.moment != Moment::BeforeEsc;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), saved ? 0 : row.end == End::SigTerm ? 143 : 129) << run->said();

  const std::string dir = run->directory();
  std::vector<std::string> expected;
  if (saved) expected.push_back("Dk.DIS");
  if (door(row.mode)) expected.push_back("ZARVFORM.LOG");
  EXPECT_EQ(left_behind(dir), expected);
  if (saved) {
    const std::string file = read_bytes(dir + "/Dk.DIS");
    for (const char* line : FILE_LINES) EXPECT_NE(file.find(line), std::string::npos) << line << "in\n" << file;
  }
  if (door(row.mode)) {
    const std::string log = read_bytes(dir + "/ZARVFORM.LOG");
    const std::string who = row.mode == Mode::DoorSocket ? "  node 1  \"Ann\" \"Ann Caller\"  " : "  node -  \"\" \"\"  ";
    const auto line = [&](End e) {
      return who + (saved ? "saved Dk.DIS, " + log_word(e) + " after Esc" : log_word(e) + " before Esc, nothing saved") +
             "\n";
    };
    // The board's pseudo-terminal closing sends its session SIGHUP as well:
    // whichever the door sees first names the ending.
    const bool either = row.mode == Mode::DoorPty && row.end == End::HangUp;
    EXPECT_TRUE(log.ends_with(line(row.end)) || (either && log.ends_with(line(End::SigHup)))) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

std::vector<Row> rows() {
  std::vector<Row> all;
  // A line drops, the board or the shell signals; the Esc may wait for the
  // rest of a key's bytes. The program ends as soon as its last screen is
  // sent.
  for (const Mode m : {Mode::Terminal, Mode::DoorSocket, Mode::DoorPty})
    for (const End e : {End::HangUp, End::SigHup, End::SigTerm})
      for (const Moment t : {Moment::BeforeEsc, Moment::EscQueued, Moment::EscInItsWait, Moment::Fade})
        all.push_back({m, e, t});
  // A window has a close button and no line; its keys come whole, and its
  // last screen waits for the user.
  for (const End e : {End::Close, End::SigHup, End::SigTerm})
    for (const Moment t : {Moment::BeforeEsc, Moment::EscQueued, Moment::Fade, Moment::ClosingScreen})
      all.push_back({Mode::Window, e, t});
  return all;
}

// A caller pastes a kilobyte, presses Esc and, seeing nothing happen for a
// while (the passes take a key each 60 ms: a minute's worth), hangs up: the
// application is kept, at once.
TEST(EndingsAfterAPaste, ACallerWhoPastesAKilobyteThenEscAndHangsUpKeepsTheApplication) {
  DoorCaller t;
  ASSERT_TRUE(start_door_form(t)) << t.error_output();
  const std::string paste(1000, 'x');
  t.type("A\r010170\rP\rD\rDk" + paste + "\x1b");
  t.hang_up();
  ASSERT_NE(t.wait_exit(10000), -1) << "still taking the paste a key a pass";
  ASSERT_TRUE(WIFEXITED(t.wait_status()));
  EXPECT_EQ(WEXITSTATUS(t.wait_status()), 0);
  const std::string boardname = "Dk" + std::string(28, 'x');
  EXPECT_NE(read_bytes(t.directory() + "/Dkxxxxxx.DIS").find("      Boardname           : " + boardname + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(read_bytes(t.directory() + "/ZARVFORM.LOG").ends_with("  saved Dkxxxxxx.DIS, hung up after Esc\n"));
}

INSTANTIATE_TEST_SUITE_P(EveryModeEndingAndMoment, Endings, testing::ValuesIn(rows()),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
