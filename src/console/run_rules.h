// Each run's rules in one place: what may end a run besides the user's Esc,
// and what follows each ending in each mode -- whether the answers are
// saved, what the closing screen tells, how the file is named, what the
// door's log says, and the exit status. Built once from the command line
// (app/main.cpp) and handed to the console and the save; the backends only
// report what happened (console_run_ended, console_backend.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What ends a run other than the user's Esc.
enum class RunEnd : std::uint8_t {
  HangUp,       // the terminal or the caller's line closed
  HangUpSignal, // SIGHUP: a board's carrier loss, a terminal window closed
  Terminated,   // SIGTERM
  WindowClosed, // the window's close button
  TimeLimit,    // a door caller's minutes are used up
  IdleLimit,    // no key from a door caller for too long
};

// A board's caller, as its drop file names them; node 0 and empty names
// where the board gave none.
struct BoardCaller {
  int node = 0;
  std::string handle;  // CP437, as the board wrote them
  std::string real_name;
};

inline constexpr const char* DOOR_LOG = "ZARVFORM.LOG";

class RunRules {
 public:
  enum class Mode : std::uint8_t { Terminal, Window, Door };

  static RunRules terminal() { return RunRules(Mode::Terminal); }
  static RunRules window() { return RunRules(Mode::Window); }
  static RunRules door(BoardCaller caller);

  Mode mode() const { return mode_; }

  // Naming: the door's names come from anyone on the internet and go on to
  // HQ's DOS tools, so what DOS refuses becomes "_"; a name already taken is
  // never replaced (the first free numbered one is used instead).
  bool dos_names() const { return mode_ == Mode::Door; }
  bool never_replaces() const { return mode_ == Mode::Door; }
  // Telling: the door has put the file on the board already, so the closing
  // screen says it has reached HQ rather than asking for an upload; a
  // window, perhaps started from a desktop menu, says in which folder the
  // file landed.
  bool says_received() const { return mode_ == Mode::Door; }
  bool shows_folder() const { return mode_ == Mode::Window; }

  // An ending before any Esc: whether the answers are saved all the same
  // (a limit ends the form as if Esc had been pressed) and, when not, the
  // exit status. After an Esc every ending saves, with the save's status.
  static bool saves_without_esc(RunEnd end) { return end == RunEnd::TimeLimit || end == RunEnd::IdleLimit; }
  static int status_without_save(RunEnd end);

  // The door's log: one line per run, for its ending. Nothing in the other
  // modes.
  void log(std::string_view what) const;
  // The words for an ending nothing was saved after, and those added to
  // "saved NAME" when the answers were saved at an ending.
  static std::string not_saved(RunEnd end);
  static std::string saved_at(RunEnd end);

 private:
  explicit RunRules(Mode mode) : mode_(mode) {}
  Mode mode_;
  BoardCaller caller_;
};

// Exit status of a run ended by a hang-up (or a closed window) before Esc,
// as for a process SIGHUP ends; and of one ended by SIGTERM, as for a
// process SIGTERM ends. Both exit; neither is a death by the signal.
inline constexpr int HANG_UP_STATUS = 129;
inline constexpr int TERMINATED_STATUS = 143;

// CP437 text as it may stand on one line of the log: UTF-8, control codes
// as "?".
std::string one_line_text(std::string_view cp437);

// The text of a log line `what` for `caller` at the local time `when`
// ("YYYY-MM-DD HH:MM:SS"), newline included.
std::string door_log_line(const char* when, const BoardCaller& caller, std::string_view what);

// Adds `line` to the file `path` whole, or leaves the file as it was (and
// creates none): false, with errno set, when it could not.
bool append_line_whole(const char* path, std::string_view line);
