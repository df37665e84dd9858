// Both ends of a door run, for end-to-end tests: the board (starts the real
// ZARVFORM.exe as a door, with the caller's connection and a drop file in a
// scratch directory) and the caller (a BBS terminal: telnet, CP437, read
// back through libvterm).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/cp437_stream.h"
#include "support/pty_terminal.h"

struct telnet_t;
union telnet_event_t;
struct VTerm;
struct VTermScreen;

enum class DoorLink {
  Door32,  // a DOOR32.SYS naming the TCP socket
  Socket,  // --socket with the TCP socket
  Stdio,   // --stdio, standard input and output on the connection, no telnet
};

// How the caller's terminal answers `ESC [ 6 n` (where is the cursor).
enum class CursorAnswers {
  AtOnce,   // as it draws the question, as real terminals do
  Late,     // the same answer, LATE_ANSWER_MS later
  Never,    // an old or non-ANSI terminal
  Garbled,  // numbers that are no position, in three writes
  HeldAfterFirst,  // the first at once, every later one HELD_ANSWER_MS late
};
inline constexpr int LATE_ANSWER_MS = 2500;
inline constexpr int HELD_ANSWER_MS = 30000;

// How the caller's telnet tells its window size.
enum class WindowSize {
  Asked,     // when the door asks (DO NAWS)
  AtLogon,   // the board agreed NAWS at logon: the door's DO goes unanswered
  Unasked,   // WILL NAWS and the size at once on connecting
  Never,     // refused
};

// The board's side of a loopback TCP connection and the caller's (both
// close-on-exec); throws when the machine gives none.
std::pair<int, int> tcp_pair();

struct DoorRun {
  DoorLink link = DoorLink::Door32;
  std::string drop_file;               // Door32: the file's text; empty: a good one. Others: written if given
  std::string directory;               // run there (it holds ZARVFORM.exe); empty: a fresh one
  int minutes_left = 60;               // in the good drop file
  std::vector<std::string> args;       // given: these arguments instead of the link's; "{drop}" is the drop file
  bool local_pair = false;             // the connection a local socket pair rather than TCP
  bool with_program_file = true;       // ZARVFORM.exe in the directory the door runs in
  int columns = 80, rows = 25;         // the caller's window: announced, and the screen read back
  int told_rows = 0;                   // given: the rows its window size report says, not the screen's
  std::vector<std::string> env;        // "NAME=value" set for the door
  int socket_buffer = 0;               // given: the kernel's buffers at both ends this small
  CursorAnswers answers = CursorAnswers::AtOnce;
  WindowSize window_size = WindowSize::Asked;
};

// The descriptor the child finds the connection on.
inline constexpr int DOOR_HANDLE = 7;

std::string good_drop_file(int comm_type, int handle, int minutes_left, int emulation);

class DoorCaller {
 public:
  DoorCaller();
  ~DoorCaller();
  DoorCaller(const DoorCaller&) = delete;
  DoorCaller& operator=(const DoorCaller&) = delete;

  void start(const DoorRun& run);
  // Calls a board on 127.0.0.1:port instead, which starts the door itself
  // (announcing a window of `columns` x `rows`). False if nobody answers.
  bool call(int port, int columns = 80, int rows = 25);

  // Keys as the caller's terminal sends them (telnet-escaped on telnet).
  void type(std::string_view keys);
  // One key as a person types it: sent once the door has answered the key
  // before, with its echo or any frame; false if nothing comes back within
  // `timeout_ms`. Keys typed ahead all at once (type()) show only as fast as
  // the door's line pacing lets frames go.
  bool type_key(std::string_view key, int timeout_ms = 15000);
  // Each character of `text` so.
  bool type_each(std::string_view text);
  // Bytes as they are, telnet commands included, without reading anything.
  void send_wire(std::string_view wire) { write_wire(wire.data(), wire.size()); }
  // Reads what the door sends for up to `ms` milliseconds.
  void pump(int ms);
  bool wait_for(const std::function<bool()>& done, int timeout_ms = 10000);
  bool wait_for_text(std::string_view utf8, int timeout_ms = 10000);
  bool screen_has(std::string_view utf8) const;
  std::string text_at(int column, int row, int length) const;
  std::string row_text(int row) const;
  TermCell cell(int column, int row) const;
  int scrolled_lines() const { return scrolled_; }

  // The door's exit status (128 + signal), -1 while still running.
  int wait_exit(int timeout_ms = 20000);
  // The status as waitpid gave it, once the end is seen; -1 before.
  int wait_status() const { return wait_status_; }
  // Sends the door a signal, as its board would.
  void kill(int sig);
  // The connection came to its end on the caller's side.
  bool closed() const { return closed_; }
  void hang_up();
  // The caller's window changes size: a new NAWS report.
  void resize(int columns, int rows);
  // From now on the line carries this many bytes a second (0: no limit).
  // With a `far_buffer`, the caller's end (a WiFi modem, an emulated-speed
  // terminal) takes up to that many bytes from the socket at once and shows
  // them at the line's pace; without, bytes stay in the socket until the
  // line carries them.
  void throttle(int bytes_per_second, std::size_t far_buffer = 0);

  const std::string& directory() const { return cwd_; }
  std::string error_output() const;   // the door's standard error
  const std::string& received() const { return received_; }  // data bytes, telnet taken out
  int answered() const { return answered_; }  // cursor reports the terminal sent
  // (command, option) of each negotiation the door sent.
  const std::vector<std::pair<int, int>>& negotiation() const { return negotiation_; }

 private:
  static void on_telnet(telnet_t* t, telnet_event_t* ev, void* user);
  void take_data(const char* data, std::size_t size);
  void write_wire(const char* data, std::size_t size);
  void send_size();
  void deliver(const char* data, std::size_t size);
  // The terminal's own answers, as it makes them and when they are due.
  static void on_output(const char* bytes, std::size_t length, void* user);
  void send_answers();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  Cp437Stream stream_;
  telnet_t* telnet_ = nullptr;
  int fd_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  int wait_status_ = -1;
  bool closed_ = false;
  int scrolled_ = 0;
  int columns_ = 80, rows_ = 25;
  int told_rows_ = 0;
  int rate_ = 0;
  std::size_t far_buffer_ = 0;
  std::string far_held_;  // in the far end's buffer, not yet shown
  CursorAnswers answers_ = CursorAnswers::AtOnce;
  bool mute_ = false;  // negotiation the board did at logon: nothing goes out
  struct Answer {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };
  std::vector<Answer> answers_due_;
  int answered_ = 0;
  std::chrono::steady_clock::time_point last_read_{};
  std::string cwd_;
  std::string log_dir_;
  std::string received_;
  std::vector<std::pair<int, int>> negotiation_;
};

// Starts the door and waits until the whole form is up on the caller's screen.
bool start_door_form(DoorCaller& caller, const DoorRun& run = {});
