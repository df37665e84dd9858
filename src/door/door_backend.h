// The console on a board caller's connection: a telnet socket, or the
// board's own stdin/stdout. The caller's terminal is a BBS terminal (CP437,
// ANSI-BBS colours); the line may be slower than the form draws, so no pass
// ever waits for it: while the bytes sent last are still on their way, new
// frames are held back, and the latest screen goes out once the line is
// ready -- at once for a typed key's echo, at the line's own pace for the
// prompt's animation (line_pacer.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <termios.h>

#include "console/byte_stream_backend.h"
#include "console/presenter.h"
#include "door/line_pacer.h"
#include "door/telnet_session.h"

// What the caller's BBS terminal understands.
TerminalTraits door_traits();

class DoorBackend : public ByteStreamBackend {
 public:
  // Bytes come from `in_fd` and go to `out_fd` (one socket, or stdin and
  // stdout); `telnet` when the door speaks telnet itself.
  DoorBackend(int in_fd, int out_fd, bool telnet);

  // The opening negotiation and the terminal's set-up.
  void start();
  // One line for the caller when the door can't run, sent before ending.
  void tell_caller(std::string_view line);

  std::uint64_t now_ms() override;
  void present(ScreenModel& model) override;
  void key_read() override;
  void key_asked() override;
  void present_last(ScreenModel& model) override;
  void report(std::string_view text) override;
  [[noreturn]] void end_process(int status) override;
  void ending(RunEnd end) override;

 protected:
  bool wait_bytes(int timeout_ms, std::string& bytes) override;
  void read_rest(std::string& bytes) override;
  bool form_hidden() const override { return presenter_.too_small(); }

 private:
  // Encodes for the line and queues.
  void queue(std::string_view bytes);
  void queue_wire(std::string_view wire);
  // Writes what the line takes now, without waiting; a line that has taken
  // nothing for too long is lost.
  void write_some();
  void write_what_fits();
  // What a TCP connection may take now; unbounded for anything else.
  std::size_t socket_room() const;
  // Writes everything, waiting for the line, for a bounded time.
  void write_all_queued(int timeout_ms);
  // What the line has taken, for its pace.
  void look_at_line();
  // Whether the next frame may go now; `echo`: it may show a key's echo.
  bool frame_may_go(bool echo);
  // `echo`: the frame shows a key's echo.
  void render(ScreenModel& model, bool echo);
  void send_held_frame();

  struct Ready {
    bool writable = false, readable = false;
  };
  // Waits until the line can take bytes or has some, or until `until_ms`;
  // shorter while the line's pace is watched.
  Ready wait_for_line(std::uint64_t until_ms);
  // What came from the caller: typed bytes decoded, negotiation answered,
  // sizes and answers taken; how many bytes came. Carrier loss is reported
  // to the console.
  std::size_t read_some();
  // What the caller typed, decoded at once; the terminal's answers taken.
  void take_typed(std::string_view data);
  void take_answers();
  // Asks where the cursor is, behind what went since the last question.
  void ask_position();
  // Before the end: the last question's answer, if one is on its way.
  void await_last_answer();
  // The caller's window size, from whoever tells it; repaints on a change.
  void apply_size(int columns, int rows);
  // The caller is gone: nothing more goes to the line, and the console
  // learns of it.
  void carrier_lost();
  // Reads the signal pipe empty; the console asks what came.
  void drain_wake();
  // The board's pseudo-terminal's size, when it changed: true then.
  bool take_tty_size();
  // A write found the line gone.
  void line_lost();
  void restore_modes();

  int in_fd_;
  int out_fd_;
  bool socket_;
  bool tcp_;
  std::unique_ptr<TelnetSession> telnet_;
  EnterFolder enter_;  // without telnet: the board passes the caller's keys through
  Presenter presenter_;
  std::string queued_;      // on the wire side of the encoding, not yet written
  std::size_t sent_ = 0;    // how much of queued_ is written
  ScreenModel* model_ = nullptr;
  bool frame_held_ = false;  // a present found the line busy
  bool held_echo_ = false;   // ... while a key's echo was due
  std::uint64_t written_ = 0;  // bytes written to the line in all
  std::uint64_t queued_total_ = 0;  // bytes queued for the line in all
  bool size_asked_ = false;  // the question out is the one for the size
  bool naws_seen_ = false;   // the caller's telnet told its window size
  bool repaint_due_ = false;
  bool keys_came_ = false;
  std::uint64_t min_rtt_ms_ = UINT64_MAX;
  LinePacer pacer_;
  int columns_ = SCREEN_COLUMNS;
  int rows_ = SCREEN_ROWS;
  termios saved_modes_{};
  bool modes_saved_ = false;
  bool closing_ = false;  // the program is ending with a status of its own
  bool gone_ = false;     // the caller hung up
  bool hurry_ = false;    // the board signalled us to end
  bool follows_tty_size_ = false;  // standard I/O on a pseudo-terminal
};
