#include "door/door_backend.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/console_backend.h"

#include "console/signal_exit.h"

namespace {

// While the line is busy, how often we look whether it has carried our bytes.
constexpr int LINE_CHECK_MS = 20;
// Writes to a pipe or a terminal go in pieces this small, so that one that
// finds less room than it has can't block for long.
constexpr std::size_t WRITE_PIECE = 512;
// A TCP connection is handed this much at most beyond what the caller's end
// has taken. A caller that reads slowly behind a small receive window then
// never gets a segment so large that its window can't reopen for one like
// it: it would wait seconds for our kernel's probes (loopback's segments are
// as large as what we write).
constexpr std::size_t SOCKET_AHEAD = 1024;
// The closing screen may take a while on a slow line; a caller who never
// reads it doesn't keep the node for ever.
constexpr int LAST_SCREEN_TIMEOUT_MS = 60 * 1000;
// Frames wait for the line rather than queue up, so what waits here beyond
// the kernel's buffers is answers to the caller's negotiation and a screen or
// two. A caller this far behind reads nothing: the line is as good as gone.
constexpr std::size_t MAX_UNSENT = 64 * 1024;
// Before the first paint, how long the door waits for the caller's window
// size (NAWS) or the terminal's answer to where its cursor is.
constexpr int SIZE_WAIT_MS = 1500;
// How long an ending waits for the answer to a question still out, so that
// it doesn't reach the board as typed.
constexpr int LAST_ANSWER_WAIT_MS = 2000;
// Where the cursor is, the question every ANSI terminal answers. For the
// size: saved, sent as far as it goes, asked, put back; nothing shows.
constexpr std::string_view ASK_POSITION = "\x1b[6n";
constexpr std::string_view ASK_SIZE = "\x1b[s\x1b[999;999H\x1b[6n\x1b[u";
// An answer to the size question this big is a terminal that didn't stop
// the cursor at its edge: no size.
constexpr int MOST_CELLS = 998;
// How long the closing screen may take once the board has signalled us to
// end: what the line takes in that time.
constexpr int HURRIED_WRITE_MS = 1000;

// Set by SIGWINCH when the board's pseudo-terminal changes size; the signal
// also breaks the wait (no SA_RESTART), which then reads the new size.
volatile sig_atomic_t g_window_resized = 0;

void on_window_resized(int) { g_window_resized = 1; }

bool is_socket(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Bytes written to `fd` that the other end hasn't taken yet: a socket's
// unsent and unacknowledged bytes, a terminal's output queue, a pipe's
// contents.
std::size_t pending_on(int fd) {
  int n = 0;
  // On a socket FIONREAD would count what came in: only a pipe, which has
  // no output queue of its own, is asked for its contents.
  if (::ioctl(fd, TIOCOUTQ, &n) == 0) return n > 0 ? static_cast<std::size_t>(n) : 0;
  if (::ioctl(fd, FIONREAD, &n) == 0) return n > 0 ? static_cast<std::size_t>(n) : 0;
  return 0;
}

bool is_tcp(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0;
}

// The round trip of a TCP connection; 0 for anything else.
std::uint64_t round_trip_ms(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_rtt / 1000;
}


}  // namespace

TerminalTraits door_traits() {
  TerminalTraits t;
  t.colour_mode = ColourMode::Ansi16Bold;
  t.cursor_shapes = false;
  t.encoding = OutputEncoding::Cp437;
  t.linux_palette = false;
  t.ansi_bbs = true;
  return t;
}

DoorBackend::DoorBackend(int in_fd, int out_fd, bool telnet)
    : in_fd_(in_fd), out_fd_(out_fd), socket_(is_socket(out_fd)), tcp_(socket_ && is_tcp(out_fd)), presenter_(door_traits()) {
  if (telnet) telnet_ = std::make_unique<TelnetSession>();
  // A BBS terminal types CP437, and its DoorWay keys as a PC sends them;
  // its answers to our questions are no keys.
  decoder().set_text(KeyDecoder::Text::Cp437);
  decoder().set_cursor_reports(true);
}

void DoorBackend::start() {
  // A caller who hangs up mid-write is a carrier loss, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  // A board may send SIGHUP when the caller's carrier drops, and SIGTERM to
  // take its node back: the run's rules say what follows.
  signal_exit_install(true);
  if (telnet_) {
    std::string wire;
    telnet_->start(wire);
    queue_wire(wire);
  }
  if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_modes_) == 0) {
    // A board that hands us a terminal of its own: every key as it comes.
    termios raw = saved_modes_;
    ::cfmakeraw(&raw);
    if (::tcsetattr(in_fd_, TCSADRAIN, &raw) == 0) modes_saved_ = true;
  }
  if (!telnet_ && ::isatty(in_fd_)) {
    // A board that runs doors in a pseudo-terminal (ENiGMA) tells the
    // caller's window size through it, as a terminal window does.
    struct sigaction sa {};
    sa.sa_handler = on_window_resized;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
    follows_tty_size_ = true;
    take_tty_size();
  }
  queue(presenter_.setup_sequence());
  // The size before the first paint: the window size if the caller's
  // telnet tells it (a board may have agreed it at logon, and then it
  // doesn't tell again), else the terminal's answer.
  queue(ASK_SIZE);
  pacer_.asked(now_ms(), queued_total_);
  size_asked_ = true;
  write_some();
  const std::uint64_t until = now_ms() + SIZE_WAIT_MS;
  while (size_asked_ && !naws_seen_ && !follows_tty_size_ && !gone_ && now_ms() < until) {
    const Ready ready = wait_for_line(until);
    if (ready.writable) write_some();
    if (ready.readable) read_some();
  }
}

void DoorBackend::ending(RunEnd end) {
  // The board wants its node back: the closing screen goes as far as the
  // line takes it at once.
  hurry_ = end == RunEnd::HangUpSignal || end == RunEnd::Terminated;
}

void DoorBackend::tell_caller(std::string_view line) {
  queue(std::string(line) + "\r\n");
  write_all_queued(5000);
}

std::uint64_t DoorBackend::now_ms() { return monotonic_ms(); }

void DoorBackend::queue_wire(std::string_view wire) {
  if (sent_ == queued_.size()) {
    queued_.clear();
    sent_ = 0;
  }
  queued_ += wire;
  queued_total_ += wire.size();
  pacer_.queued(now_ms(), queued_total_);
}

void DoorBackend::ask_position() {
  // One question at a time, each behind bytes not yet asked about.
  if (closing_ || gone_ || !pacer_.may_ask() || !pacer_.unasked()) return;
  queue(ASK_POSITION);
  pacer_.asked(now_ms(), queued_total_);
}

void DoorBackend::take_answers() {
  for (KeyDecoder::CursorReport r; decoder().take_cursor_report(r);) {
    if (!pacer_.answered(now_ms())) continue;  // none was out: not ours
    if (!size_asked_) continue;
    size_asked_ = false;
    // The window size wins; a board's pseudo-terminal has its own.
    if (naws_seen_ || follows_tty_size_ || r.row < 1 || r.column < 1 || r.row > MOST_CELLS ||
        r.column > MOST_CELLS)
      continue;
    apply_size(r.column, r.row);
  }
  ask_position();
}

void DoorBackend::apply_size(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  presenter_.set_size(columns, rows);
  repaint_due_ = true;
}

void DoorBackend::take_typed(std::string_view data) {
  if (data.empty()) return;
  if (decode_now(data) > 0) keys_came_ = true;
  take_answers();
}

// The frames before the form has read a key hold no echo: they go at the
// animation's pace, and those after it at once, until the form asks for the
// next key (a key's echo may come in two: the conditions screen's Esc draws
// its prompt, then the form).
void DoorBackend::key_read() { pacer_.key_read(now_ms()); }
void DoorBackend::key_asked() { pacer_.key_asked(frame_held_); }

void DoorBackend::queue(std::string_view bytes) {
  if (!telnet_) return queue_wire(bytes);
  std::string wire;
  telnet_->send(bytes, wire);
  queue_wire(wire);
}

void DoorBackend::write_what_fits() {
  if (gone_) sent_ = queued_.size();
  while (sent_ < queued_.size()) {
    const char* data = queued_.data() + sent_;
    const std::size_t length = queued_.size() - sent_;
    ssize_t n;
    if (socket_) {
      const std::size_t room = socket_room();
      if (room == 0) return;
      // Per call, so the board's socket keeps its own flags.
      n = ::send(out_fd_, data, std::min(length, room), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      pollfd p{out_fd_, POLLOUT, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return line_lost();
      n = ::write(out_fd_, data, std::min(length, WRITE_PIECE));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      return line_lost();
    }
    sent_ += static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

void DoorBackend::write_some() {
  write_what_fits();
  if (queued_.size() - sent_ > MAX_UNSENT) line_lost();
  look_at_line();
}

void DoorBackend::look_at_line() {
  // The shortest round trip seen: a busy line's own grows with what waits.
  if (socket_) min_rtt_ms_ = std::min(min_rtt_ms_, round_trip_ms(out_fd_));
  pacer_.sample(now_ms(), written_, pending_on(out_fd_), socket_ ? min_rtt_ms_ : 0);
}

void DoorBackend::write_all_queued(int timeout_ms) {
  if (hurry_ || signal_exit_pending()) timeout_ms = std::min(timeout_ms, HURRIED_WRITE_MS);
  std::uint64_t until = now_ms() + static_cast<std::uint64_t>(timeout_ms);
  for (write_some(); sent_ < queued_.size(); write_some()) {
    const std::uint64_t now = now_ms();
    if (now >= until) return;
    // A socket that has all it may hold is looked at again shortly.
    const bool room = socket_room() > 0;
    pollfd p[2] = {{out_fd_, static_cast<short>(room ? POLLOUT : 0), 0}, {signal_wake_fd(), POLLIN, 0}};
    ::poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(std::min<std::uint64_t>(until - now, room ? 1000 : LINE_CHECK_MS)));
    if (p[1].revents & POLLIN) {
      drain_wake();
      if (signal_exit_pending()) until = std::min(until, now_ms() + HURRIED_WRITE_MS);
    }
  }
}

std::size_t DoorBackend::socket_room() const {
  if (!tcp_) return SIZE_MAX;
  const std::size_t pending = pending_on(out_fd_);
  return pending < SOCKET_AHEAD ? SOCKET_AHEAD - pending : 0;
}

bool DoorBackend::frame_may_go(bool echo) {
  if (sent_ != queued_.size()) return false;
  // A typed key's echo goes at once; the animation at the line's pace.
  const std::uint64_t pending = pending_on(out_fd_);
  return echo ? pacer_.frame_may_go(now_ms(), pending) : pacer_.animation_may_go(now_ms(), pending);
}

void DoorBackend::render(ScreenModel& model, bool echo) {
  std::string frame;
  // A key's echo goes ahead of the rest of its frame (the prompt's
  // animation meanwhile): on a slow line it shows that much sooner.
  presenter_.present(model, frame, echo);
  frame_held_ = false;
  if (frame.empty()) return;
  pacer_.frame_sent(now_ms());
  queue(frame);
  ask_position();
  write_some();
}

void DoorBackend::present(ScreenModel& model) {
  model_ = &model;
  write_some();
  if (!frame_may_go(true)) {
    // The renderer still knows what the caller saw last: the frame that
    // goes once the line is ready holds every change made meanwhile.
    if (!frame_held_) held_echo_ = false;
    held_echo_ = held_echo_ || pacer_.echo_due(now_ms());
    frame_held_ = true;
    return;
  }
  render(model, pacer_.echo_due(now_ms()));
}

void DoorBackend::send_held_frame() {
  // A frame held before a key came has no echo in it: it goes at the
  // animation's pace, and the echo after it at once.
  if (frame_held_ && model_ && frame_may_go(held_echo_)) render(*model_, held_echo_);
}

void DoorBackend::present_last(ScreenModel& model) {
  closing_ = true;
  write_all_queued(LAST_SCREEN_TIMEOUT_MS);
  std::string frame;
  presenter_.present_last(model, frame);
  queue(frame);
}

void DoorBackend::await_last_answer() {
  // An answer still to come would reach the board as the caller's typing.
  const std::uint64_t until = now_ms() + LAST_ANSWER_WAIT_MS;
  while (!gone_ && !pacer_.may_ask() && pacer_.answering(now_ms()) && now_ms() < until) {
    const Ready ready = wait_for_line(until);
    if (ready.writable) write_some();
    if (ready.readable) read_some();
  }
}

void DoorBackend::report(std::string_view text) {
  closing_ = true;
  queue(text);
  write_all_queued(LAST_SCREEN_TIMEOUT_MS);
  // The board's log learns of it too.
  std::fprintf(stderr, "ZARVFORM: %.*s", static_cast<int>(text.size()), text.data());
}

std::size_t DoorBackend::read_some() {
  char buffer[4096];
  const ssize_t n = socket_ ? ::recv(in_fd_, buffer, sizeof buffer, MSG_DONTWAIT) : ::read(in_fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (n <= 0) {
    carrier_lost();
    return 0;
  }
  std::string_view raw(buffer, static_cast<std::size_t>(n));
  if (!telnet_) {
    std::string data;
    enter_.feed(raw, data);
    take_typed(data);
    return raw.size();
  }
  // Up to each window size report, then the size: what was typed before it
  // is judged as the form stood when it was typed.
  while (!raw.empty()) {
    std::string data, answers;
    raw.remove_prefix(telnet_->receive(raw, data, answers));
    if (!answers.empty()) {
      queue_wire(answers);
      write_some();
    }
    take_typed(data);
    if (telnet_->take_size_change()) {
      naws_seen_ = true;
      apply_size(telnet_->columns() > 0 ? telnet_->columns() : SCREEN_COLUMNS,
                 telnet_->rows() > 0 ? telnet_->rows() : SCREEN_ROWS);
    }
  }
  return static_cast<std::size_t>(n);
}

bool DoorBackend::take_tty_size() {
  winsize ws{};
  if (::ioctl(in_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  if (ws.ws_col == columns_ && ws.ws_row == rows_) return false;
  apply_size(ws.ws_col, ws.ws_row);
  repaint_due_ = false;
  return true;
}

DoorBackend::Ready DoorBackend::wait_for_line(std::uint64_t until_ms) {
  const bool unsent = sent_ < queued_.size();
  const bool writing = unsent && socket_room() > 0;
  pollfd fds[3] = {{in_fd_, POLLIN, 0}, {out_fd_, POLLOUT, 0}, {signal_wake_fd(), POLLIN, 0}};
  const bool own_out = writing && out_fd_ != in_fd_;
  if (writing && !own_out) fds[0].events |= POLLOUT;
  if (!own_out) fds[1] = fds[2];  // a signal that ends the run wakes the wait
  const nfds_t count = (own_out ? 2 : 1) + (fds[2].fd >= 0 ? 1 : 0);
  const std::uint64_t now = now_ms();
  int wait = until_ms == UINT64_MAX ? -1 : static_cast<int>(until_ms > now ? until_ms - now : 0);
  // A held frame, and the pace of a busy line, are looked at often.
  if ((frame_held_ || pending_on(out_fd_) > 0) && (wait < 0 || wait > LINE_CHECK_MS)) wait = LINE_CHECK_MS;
  const int ready = ::poll(fds, count, wait);
  if (ready < 0 && errno != EINTR) carrier_lost();
  // A socket that had all it may hold may have room again.
  const bool room_again = unsent && !writing && socket_room() > 0;
  if (ready <= 0) return {room_again, false};
  const pollfd& wake = fds[own_out ? 2 : 1];
  if (wake.fd >= 0 && wake.fd == signal_wake_fd() && (wake.revents & POLLIN)) drain_wake();
  if (fds[0].revents & POLLNVAL) carrier_lost();
  return {room_again || (fds[0].revents & POLLOUT) || (own_out && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))),
          (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0};
}

bool DoorBackend::wait_bytes(int timeout_ms, std::string&) {
  const std::uint64_t until = timeout_ms < 0 ? UINT64_MAX : now_ms() + static_cast<std::uint64_t>(timeout_ms);
  bool repaint = false;
  for (;;) {
    // The run is ending: the console takes it from here (a hang-up while
    // the door started, before the console was attached, too).
    if (gone_) console_run_ended(RunEnd::HangUp);
    if (gone_ || signal_exit_pending()) return repaint;
    if (follows_tty_size_ && g_window_resized) {
      g_window_resized = 0;
      if (take_tty_size()) return true;
    }
    const Ready ready = wait_for_line(until);
    if (ready.writable) write_some();
    if (ready.readable) {
      keys_came_ = false;
      read_some();
      repaint = repaint_due_ || repaint;
      repaint_due_ = false;
      if (keys_came_ || repaint) return repaint;
    }
    look_at_line();
    send_held_frame();
    if (now_ms() >= until) return repaint;
  }
}

void DoorBackend::restore_modes() {
  if (modes_saved_) ::tcsetattr(in_fd_, TCSADRAIN, &saved_modes_);
  modes_saved_ = false;
}

void DoorBackend::line_lost() {
  // Once the program is ending anyway (the answers saved or a run-time error
  // reported), it ends as it was going to, with its own status.
  if (!closing_) carrier_lost();
  sent_ = queued_.size();
}

void DoorBackend::carrier_lost() {
  restore_modes();
  if (gone_) return;
  // Nothing more goes to the line; the run's rules say whether the answers
  // are saved.
  gone_ = closing_ = true;
  sent_ = queued_.size();
  console_run_ended(RunEnd::HangUp);
}

void DoorBackend::read_rest(std::string&) {
  // What the caller sent before the line closed or the board ended us: a
  // TCP peer's bytes before its FIN, what the board's pty holds. Decoded as
  // it is read.
  for (std::size_t taken = 0; !gone_ && taken < MAX_UNSENT;) {
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    const std::size_t n = read_some();
    if (n == 0) return;
    taken += n;
  }
}

void DoorBackend::drain_wake() {
  char what[32];
  while (::read(signal_wake_fd(), what, sizeof what) > 0) {
  }
}

void DoorBackend::end_process(int status) {
  closing_ = true;
  queue(presenter_.restore_sequence());
  write_all_queued(LAST_SCREEN_TIMEOUT_MS);
  await_last_answer();
  restore_modes();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}
