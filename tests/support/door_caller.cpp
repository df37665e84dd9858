/*
 * Plays a caller to the door program under test: it starts the program in a child process, or
 * connects to a listening board, and shows what arrives on a libvterm screen that tests can read.
 * Incoming bytes are read in pump alone and go through deliver, then libtelnet if there is a
 * telnet session, then take_data, which logs them and feeds the screen. What the terminal answers
 * is queued with a due time and leaves through send_answers. No thread runs in the background, so
 * nothing moves unless a test pumps, directly or through wait_for or wait_exit. A test calls start
 * or call once before it types or waits.
 */
#include "support/door_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "console/cp437.h"
#include "support/launch.h"
#include "support/scratch_dir.h"

namespace {

// A BBS terminal: binary both ways, the door echoes, no go-ahead, and it
// tells its window size when asked.
const telnet_telopt_t CALLER_OPTIONS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
// Without a NAWS row libtelnet answers a request for the window size with WONT and raises no DO
// event, so send_size is not reached that way.
const telnet_telopt_t NO_NAWS_OPTIONS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Takes the colour by value because the conversion rewrites it in place. Red 170, green 85, blue 0
// come out as 0xAA5500.
std::uint32_t to_rgb(const VTermScreen* screen, VTermColor c) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
}

}  // namespace

// The board's side of a TCP connection and the caller's.
std::pair<int, int> tcp_pair() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one; getsockname then writes it into addr for the
  // connect below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    throw std::runtime_error("no listener");
  const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // One thread can do both ends: the connection completes in the listener's backlog before accept4
  // is called.
  if (::connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  const int board = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (board < 0) throw std::runtime_error("accept");
  return {board, caller};
}

std::string good_drop_file(int comm_type, int handle, int minutes_left, int emulation) {
  return std::to_string(comm_type) + "\r\n" + std::to_string(handle) +
         "\r\n115200\r\nTest Board 1.0\r\n1\r\nAnn Caller\r\nAnn\r\n100\r\n" + std::to_string(minutes_left) +
         "\r\n" + std::to_string(emulation) + "\r\n1\r\n";
}

DoorCaller::DoorCaller() {
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  VTermState* state = vterm_obtain_state(vt_);
  set_vga_palette(state);
  set_bbs_default_colours(state);
  vterm_state_set_bold_highbright(state, 1);  // as BBS terminals paint bold
  // Static because libvterm keeps the pointer, not a copy. The struct holds no caller's data, so
  // all callers can share it; each gets its own object back through the user pointer.
  static VTermScreenCallbacks callbacks{};
  callbacks.sb_pushline = [](int, const VTermScreenCell*, void* u) {
    ++static_cast<DoorCaller*>(u)->scrolled_;
    return 1;
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, on_output, this);
}

// Runs inside vterm_input_write, when the screen has something to say back, such as a cursor
// report. It only queues the answer; send_answers puts it on the wire once it is due.
void DoorCaller::on_output(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<DoorCaller*>(user);
  std::string answer(bytes, length);
  ++self->answered_;
  const auto now = std::chrono::steady_clock::now();
  switch (self->answers_) {
    case CursorAnswers::AtOnce: self->answers_due_.push_back({now, answer}); break;
    case CursorAnswers::Late:
      self->answers_due_.push_back({now + std::chrono::milliseconds(LATE_ANSWER_MS), answer});
      break;
    // Takes back the count made above, so answered_ counts only answers that were queued.
    case CursorAnswers::Never: --self->answered_; break;
    case CursorAnswers::HeldAfterFirst:
      // The count has already gone up, so 1 means this is the first answer.
      self->answers_due_.push_back({self->answered_ == 1 ? now : now + std::chrono::milliseconds(HELD_ANSWER_MS), answer});
      break;
    case CursorAnswers::Garbled:
      // No position, in three writes.
      for (const char* piece : {"\x1b[0", ";00", ";7R"}) self->answers_due_.push_back({now, piece});
      break;
  }
}

// Sends from the front and stops at the first answer not yet due, so answers never overtake each
// other.
void DoorCaller::send_answers() {
  const auto now = std::chrono::steady_clock::now();
  while (!answers_due_.empty() && answers_due_.front().due <= now) {
    // Copied out because the erase destroys the entry.
    const std::string bytes = answers_due_.front().bytes;
    answers_due_.erase(answers_due_.begin());
    if (telnet_)
      telnet_send(telnet_, bytes.data(), bytes.size());
    else
      write_wire(bytes.data(), bytes.size());
  }
}

DoorCaller::~DoorCaller() {
  // A negative status_ means the exit has not been collected. Once it has, the pid may belong to
  // another process and must not be signalled; a pid of 0 or -1 would make kill hit a whole group
  // or more.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    int st = 0;
    ::waitpid(pid_, &st, 0);
  }
  if (fd_ >= 0) ::close(fd_);
  if (telnet_) telnet_free(telnet_);
  vterm_free(vt_);
}

void DoorCaller::start(const DoorRun& run) {
  columns_ = run.columns;
  rows_ = run.rows;
  told_rows_ = run.told_rows;
  vterm_set_size(vt_, rows_, columns_);
  if (!run.directory.empty()) {
    cwd_ = run.directory;
  } else if (run.with_program_file) {
    cwd_ = make_run_directory();
  } else {
    cwd_ = make_run_directory();
    ::unlink((cwd_ + "/ZARVFORM.exe").c_str());
  }
  // The drop file and the error output get a directory of their own, so they do not turn up in the
  // program's working directory.
  log_dir_ = make_run_directory();
  ::unlink((log_dir_ + "/ZARVFORM.exe").c_str());

  int board = -1;
  if (run.local_pair || run.link == DoorLink::Stdio) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    board = pair[0];
    fd_ = pair[1];
  } else {
    std::tie(board, fd_) = tcp_pair();
  }
  // Set on both ends and in both directions before the fork, so the program starts with these
  // buffers already in place.
  if (run.socket_buffer > 0)
    for (int fd : {board, fd_})
      for (int option : {SO_SNDBUF, SO_RCVBUF})
        ::setsockopt(fd, SOL_SOCKET, option, &run.socket_buffer, sizeof run.socket_buffer);
  answers_ = run.answers;
  if (run.link != DoorLink::Stdio) {
    telnet_ = telnet_init(run.window_size == WindowSize::Never ? NO_NAWS_OPTIONS : CALLER_OPTIONS, on_telnet, 0, this);
    if (run.window_size == WindowSize::AtLogon) {
      // The board's own negotiation at logon, answered to the board.
      mute_ = true;
      // Fed in as if it had been received. libtelnet agrees and on_telnet sends the size, but
      // mute_ makes write_wire drop both. The option now counts as on, so a later DO NAWS from the
      // door draws no reply.
      const char do_naws[] = {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_DO),
                              static_cast<char>(TELNET_TELOPT_NAWS)};
      telnet_recv(telnet_, do_naws, sizeof do_naws);
      mute_ = false;
    } else if (run.window_size == WindowSize::Unasked) {
      // Offers the option and sends the size at once, without waiting for the door's DO.
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_NAWS);
      send_size();
    }
  }

  std::vector<std::string> args = {zarvform_path()};
  const std::string drop_path = log_dir_ + "/door32.sys";
  // A test that supplies its own contents gets the file written whatever the link is, so its
  // arguments can point to it.
  if (run.link == DoorLink::Door32 || !run.drop_file.empty())
    write_bytes(drop_path, run.drop_file.empty() ? good_drop_file(2, DOOR_HANDLE, run.minutes_left, 1) : run.drop_file);
  if (!run.args.empty()) {
    // Explicit arguments replace those of the link altogether; "{drop}" stands for the drop file's
    // path, which a test cannot know beforehand.
    for (const std::string& a : run.args) args.push_back(a == "{drop}" ? drop_path : a);
  } else if (run.link == DoorLink::Door32) {
    args.insert(args.end(), {"--door32", drop_path});
  } else if (run.link == DoorLink::Socket) {
    args.insert(args.end(), {"--socket", std::to_string(DOOR_HANDLE)});
  } else {
    args.push_back("--stdio");
  }
  const std::string error_path = log_dir_ + "/stderr.txt";

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // As a board starts a door: no controlling terminal, nothing on stdin
    // but the caller in --stdio, the connection on an inherited descriptor.
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (run.link == DoorLink::Stdio) {
      ::dup2(board, 0);
      ::dup2(board, 1);
    } else {
      ::dup2(null, 0);
      ::dup2(null, 1);
    }
    ::dup2(err, 2);
    // The connection may already be on the handle (the test inherited
    // descriptors below it): dup2 then does nothing, and the close-on-exec
    // flag must still go.
    ::dup2(board, DOOR_HANDLE);
    ::fcntl(DOOR_HANDLE, F_SETFD, 0);
    ::close_range(3, DOOR_HANDLE - 1, 0);
    ::close_range(DOOR_HANDLE + 1, ~0U, 0);
    // putenv keeps the pointer itself, which is fine here as run.env lives until the exec replaces
    // the process.
    for (const std::string& e : run.env) ::putenv(const_cast<char*>(e.c_str()));
    // 126 tells a failed chdir from the 127 of a failed exec; wait_exit returns either as the
    // status.
    if (::chdir(cwd_.c_str()) != 0) ::_exit(126);
    exec_program(args[0], {args.begin() + 1, args.end()});
    ::_exit(127);
  }
  ::close(board);  // the board's copy: the door's end is the door's alone
  last_read_ = std::chrono::steady_clock::now();
}

// Tries up to 100 times with 50 ms between, about five seconds, and takes a new socket each time.
// Returns false if no attempt connects.
bool DoorCaller::call(int port, int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows_, columns_);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The board may not be listening yet.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      fd_ = s;
    } else {
      ::close(s);
      ::usleep(50 * 1000);
    }
  }
  if (fd_ < 0) return false;
  telnet_ = telnet_init(CALLER_OPTIONS, on_telnet, 0, this);
  last_read_ = std::chrono::steady_clock::now();
  return true;
}

// libtelnet calls this from within its receive and send functions. DATA is the plain stream with
// commands taken out; SEND is bytes ready for the wire, with escapes already added.
void DoorCaller::on_telnet(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<DoorCaller*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA: self->take_data(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: self->write_wire(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT: {
      const int command = ev->type == TELNET_EV_WILL ? TELNET_WILL
                          : ev->type == TELNET_EV_WONT ? TELNET_WONT
                          : ev->type == TELNET_EV_DO   ? TELNET_DO
                                                       : TELNET_DONT;
      // Kept in order of arrival, so tests can check what the door negotiated.
      self->negotiation_.emplace_back(command, ev->neg.telopt);
      if (ev->type == TELNET_EV_DO && ev->neg.telopt == TELNET_TELOPT_NAWS) self->send_size();
      break;
    }
    default: break;
  }
}

void DoorCaller::send_size() {
  // A positive told_rows_ lets the door hear a height other than the one the screen really has.
  const int rows = told_rows_ > 0 ? told_rows_ : rows_;
  // Two 16-bit numbers, high byte first: 80 by 25 is 0, 80, 0, 25, and 300 columns would be 1, 44.
  // telnet_send doubles a byte of 255, as the protocol needs inside a subnegotiation too.
  const unsigned char size[4] = {static_cast<unsigned char>(columns_ >> 8), static_cast<unsigned char>(columns_),
                                 static_cast<unsigned char>(rows >> 8), static_cast<unsigned char>(rows)};
  telnet_begin_sb(telnet_, TELNET_TELOPT_NAWS);
  telnet_send(telnet_, reinterpret_cast<const char*>(size), sizeof size);
  telnet_finish_sb(telnet_);
}

// Needs a telnet session, since the size travels as a subnegotiation. The screen changes first, so
// it already has the new size when the door redraws.
void DoorCaller::resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows_, columns_);
  send_size();
}

void DoorCaller::take_data(const char* data, std::size_t size) {
  // Logged after telnet is stripped but before decoding, so received_ holds the door's own CP437
  // bytes.
  received_.append(data, size);
  const std::string utf8 = stream_.decode({data, size});
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

void DoorCaller::write_wire(const char* data, std::size_t size) {
  while (size > 0 && fd_ >= 0 && !mute_) {
    // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the test; the rest is then dropped, and
    // pump finds the closed connection.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Only answers already due go ahead of the keys; a late or held one is overtaken.
void DoorCaller::type(std::string_view keys) {
  // What the terminal said before these keys were typed goes first.
  if (!answers_due_.empty()) send_answers();
  if (telnet_)
    telnet_send(telnet_, keys.data(), keys.size());
  else
    write_wire(keys.data(), keys.size());
}

// Any byte that arrives after the key counts as the response, not just its echo.
bool DoorCaller::type_key(std::string_view key, int timeout_ms) {
  const std::size_t before = received_.size();
  type(key);
  return wait_for([&] { return received_.size() > before; }, timeout_ms);
}

bool DoorCaller::type_each(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!type_key(text.substr(i, 1))) return false;
  return true;
}

// A rate of 0 means no limit. With a far_buffer above 0, bytes are first taken off the socket into
// far_held_ and shown later at the line's rate, like a terminal with data still waiting to be
// painted.
void DoorCaller::throttle(int bytes_per_second, std::size_t far_buffer) {
  rate_ = bytes_per_second;
  far_buffer_ = far_buffer;
  last_read_ = std::chrono::steady_clock::now();
}

void DoorCaller::deliver(const char* data, std::size_t size) {
  if (telnet_)
    telnet_recv(telnet_, data, size);
  else
    take_data(data, size);
  // Sent here so that an immediate answer does not wait for the next round of pump.
  send_answers();
}

void DoorCaller::pump(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    send_answers();
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    // Zero milliseconds left still goes on, so even pump(0) gets a round. After the connection
    // closes, bytes in far_held_ are still played out.
    if (left < 0 || fd_ < 0 || (closed_ && far_held_.empty())) return;
    // What the line carries in the time since the last delivery, a tenth of
    // a second's worth at most.
    std::size_t allowed = 8192;
    if (rate_ > 0) {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_read_).count();
      // At 2400 bytes a second, 50 ms since the last delivery allows 120 bytes; the cap is 240,
      // however long the pause was.
      allowed = std::min<std::size_t>(static_cast<std::size_t>(rate_ * since / 1000),
                                      static_cast<std::size_t>(rate_ / 10));
    }
    if (far_buffer_ > 0) {
      const std::size_t shown = std::min(allowed, far_held_.size());
      if (shown > 0) {
        // The line's time moves on by what it carried, fractions kept.
        if (rate_ > 0)
          last_read_ = std::max(last_read_ + std::chrono::microseconds(shown * 1000000 / static_cast<std::size_t>(rate_)),
                                now - std::chrono::milliseconds(100));
        else
          last_read_ = now;
        const std::string part = far_held_.substr(0, shown);
        far_held_.erase(0, shown);
        deliver(part.data(), part.size());
      }
      // The far end takes from the socket what fits in its buffer.
      const std::size_t room = far_buffer_ - std::min(far_buffer_, far_held_.size());
      pollfd p{fd_, POLLIN, 0};
      // A full buffer skips the poll, so unread data stays in the socket and in time holds up the
      // door's writes. The wait is at most 10 ms, so held bytes keep flowing out.
      if (closed_ || room == 0 || ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 10))) <= 0) {
        // These cases do not wait in poll, so without the sleep the loop would spin.
        if (closed_ || room == 0) ::usleep(5000);
        continue;
      }
      char buffer[8192];
      const ssize_t n = ::recv(fd_, buffer, std::min(room, sizeof buffer), 0);
      if (n <= 0) {
        closed_ = true;
        continue;
      }
      if (far_held_.empty() && shown == 0) last_read_ = now;  // an idle line starts afresh
      far_held_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (closed_) return;
    // Too little time has passed for a single byte. last_read_ is left alone, so the time keeps
    // adding up.
    if (allowed == 0) {
      ::usleep(10000);
      continue;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 20))) <= 0) continue;
    char buffer[8192];
    // Takes no more than the line would have carried; the rest waits in the socket.
    const ssize_t n = ::recv(fd_, buffer, std::min(allowed, sizeof buffer), 0);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    last_read_ = std::chrono::steady_clock::now();
    deliver(buffer, static_cast<std::size_t>(n));
  }
}

// Checks the condition before the clock, so one that already holds succeeds even with a timeout of
// 0.
bool DoorCaller::wait_for(const std::function<bool()>& done, int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    pump(20);
    // Nothing more can arrive, so waiting out the timeout would be pointless. The exit is
    // collected if it is ready, then the condition gets a last look.
    if (closed_ && !done()) {
      int st = 0;
      if (status_ < 0 && ::waitpid(pid_, &st, WNOHANG) == pid_) {
        wait_status_ = st;
        // Death by a signal becomes 128 plus its number, as shells report it: SIGKILL, 9, gives
        // 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      return done();
    }
  }
  return true;
}

bool DoorCaller::wait_for_text(std::string_view utf8, int timeout_ms) {
  return wait_for([&] { return screen_has(utf8); }, timeout_ms);
}

TermCell DoorCaller::cell(int column, int row) const {
  VTermScreenCell c{};
  // Columns and rows count from 1 here and from 0 in libvterm.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  TermCell out;
  // A cell never written to reads as a space, so text_at keeps its columns in place.
  if (c.chars[0] == 0)
    out.text = " ";
  else
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) append_utf8(out.text, c.chars[i]);
  out.fg = to_rgb(screen_, c.fg);
  out.bg = to_rgb(screen_, c.bg);
  out.bold = c.attrs.bold;
  return out;
}

// The length counts cells; the UTF-8 result can be longer in bytes.
std::string DoorCaller::text_at(int column, int row, int length) const {
  std::string out;
  for (int c = column; c < column + length; ++c) out += cell(c, row).text;
  return out;
}

std::string DoorCaller::row_text(int row) const { return text_at(1, row, 80); }

// Searches row by row, so text that wraps onto the next row is not found.
bool DoorCaller::screen_has(std::string_view utf8) const {
  for (int r = 1; r <= rows_; ++r)
    if (row_text(r).find(utf8) != std::string::npos) return true;
  return false;
}

// Keeps pumping while it waits, because a door blocked on a full socket could not exit. Returns -1
// if the timeout passes first; a status collected earlier is used again.
int DoorCaller::wait_exit(int timeout_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0) {
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      wait_status_ = st;
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    pump(10);
  }
  // Whatever it sent last, up to the connection's end.
  const int saved_rate = rate_;
  // Lifts the speed limit for the remainder, which is read for at most 100 rounds of 20 ms, about
  // two seconds.
  rate_ = 0;
  for (int i = 0; i < 100 && !closed_; ++i) pump(20);
  rate_ = saved_rate;
  return status_;
}

// Only sends the signal; the exit still has to be collected with wait_exit.
void DoorCaller::kill(int sig) { ::kill(pid_, sig); }

void DoorCaller::hang_up() {
  ::close(fd_);
  // With no descriptor, write_wire and pump do nothing, and closed_ lets wait_for return early.
  fd_ = -1;
  closed_ = true;
}

std::string DoorCaller::error_output() const {
  try {
    return read_bytes(log_dir_ + "/stderr.txt");
  } catch (...) {
    // A file that cannot be read counts as no error output.
    return {};
  }
}

bool start_door_form(DoorCaller& caller, const DoorRun& run) {
  caller.start(run);
  // The dot is the first cell of an empty first field, the block the bottom right corner; only
  // with both on screen does the form count as drawn.
  return caller.wait_for([&] { return caller.cell(13, 9).text == "\u00B7" && caller.cell(80, 25).text == "\u2588"; });
}
