// The door's output on a board's pipe (--stdio): what the pipe has room
// for goes, the rest waits, and nothing waits in a write; a key's echo goes
// at once, ahead of the rest of its frame. On a TCP connection: no segment
// larger than a slow reader's window reopens for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/key_queue.h"
#include "console/screen_model.h"
#include "door/door_backend.h"
#include "support/door_caller.h"

namespace {

// Fills the pipe behind `fd` to the last byte, through a description of its
// own, so that `fd` stays blocking as the board gave it.
void fill_pipe(int fd) {
  const int nonblocking = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (::write(nonblocking, block.data(), block.size()) > 0) {
  }
  while (::write(nonblocking, "x", 1) > 0) {
  }
  ::close(nonblocking);
}

// A key's echo goes at once, whatever the line's pace; a board's pipe that
// is full takes none of it, and the door goes on (to notice a hang-up, the
// time limits) rather than wait in a write.
[[noreturn]] void echo_into_a_full_pipe() {
  ::alarm(10);  // a door stuck in a write ends the test rather than hangs it
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) ::_exit(2);
  DoorBackend door(in[0], out[1], false);
  door.start();
  fill_pipe(out[1]);
  if (::write(in[1], "a", 1) != 1) ::_exit(3);
  KeyQueue keys;
  door.wait_keys(0, keys);
  if (keys.empty()) ::_exit(4);
  ScreenModel model;
  model_put_char(model, 'a');
  door.present(model);
  ::_exit(0);
}

TEST(DoorOutput, AFullPipeTakesNothingAndTheDoorGoesOn) {
  EXPECT_EXIT(echo_into_a_full_pipe(), testing::ExitedWithCode(0), "");
}

// What the pipe holds, without waiting for more.
std::string take_all(int fd) {
  std::string got;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A key has come but the form hasn't read it yet: the frame presented
// meanwhile holds no echo, and waits for the line as the animation does
// (here for the answer to the question behind the first paint). The frame
// after the form has read it goes at once, the echo ahead of the rest.
[[noreturn]] void echo_goes_once_the_key_is_read() {
  ::alarm(10);
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) ::_exit(2);
  // The answer to the door's size question, there before it asks.
  if (::write(in[1], "\x1b[25;80R", 8) != 8) ::_exit(2);
  DoorBackend door(in[0], out[1], false);
  door.start();
  ScreenModel model;
  model_goto_xy(model, 13, 20);
  door.present(model);
  if (take_all(out[0]).empty()) ::_exit(3);
  // The animation, on rows above the cursor's: held until the answer.
  model.at(40, 5) = {'P', 0x0F};
  model.at(40, 6) = {'P', 0x0F};
  door.present(model);
  if (!take_all(out[0]).empty()) ::_exit(4);
  if (::write(in[1], "a", 1) != 1) ::_exit(2);
  KeyQueue keys;
  door.wait_keys(0, keys);
  if (keys.empty()) ::_exit(5);
  door.present(model);  // as the console shows the screen before it takes a key
  if (!take_all(out[0]).empty()) ::_exit(6);
  keys.pop();
  door.key_read();
  model_put_char(model, 'a');
  door.present(model);
  const std::string frame = take_all(out[0]);
  const std::size_t echo = frame.find('a');
  if (echo == std::string::npos || echo > frame.find('P') || echo > frame.find("\x1b[?25l")) ::_exit(7);
  door.key_asked();
  // The line is full: one key's frame waits in the door's queue, the next
  // one is held. The form asks for a key meanwhile; the held frame still
  // goes as the key's once there is room, not at the animation's pace.
  fill_pipe(out[1]);
  for (const char key : {'b', 'c'}) {
    door.key_read();
    model_put_char(model, static_cast<std::uint8_t>(key));
    door.present(model);
  }
  door.key_asked();
  take_all(out[0]);
  std::string later;
  for (int round = 0; round < 20 && later.find('c') == std::string::npos; ++round) {
    door.wait_keys(10, keys);
    later += take_all(out[0]);
  }
  ::_exit(later.find('c') != std::string::npos ? 0 : 8);
}

TEST(DoorOutput, AFrameGoesAtOnceOnlyOnceTheFormHasReadTheKeyAndItsEchoGoesFirst) {
  EXPECT_EXIT(echo_goes_once_the_key_is_read(), testing::ExitedWithCode(0), "");
}

// A full screen to a caller whose window is wide open goes in pieces of 1 KB
// at most, all of it: loopback's segments are as large as what is written,
// and one larger than a slow reader's small window reopens for leaves it
// waiting seconds for the sender's probes. The caller's end tells the
// largest segment it got.
[[noreturn]] void full_screen_over_tcp() {
  ::alarm(10);
  const auto [board, caller] = tcp_pair();
  // The answer to the door's size question, there before it asks.
  if (::write(caller, "\x1b[25;80R", 8) != 8) ::_exit(3);
  DoorBackend door(board, board, false);
  door.start();
  ScreenModel model;
  for (int i = 0; i < SCREEN_COLUMNS * (SCREEN_ROWS - 1); ++i)
    model_put_char(model, static_cast<std::uint8_t>('a' + i % 26));
  door.present(model);
  std::string got;
  KeyQueue keys;
  const std::size_t cells = SCREEN_COLUMNS * (SCREEN_ROWS - 1);
  for (int round = 0; round < 400 && got.size() < cells; ++round) {
    char buffer[8192];
    for (ssize_t n; (n = ::recv(caller, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    door.wait_keys(20, keys);
  }
  if (got.size() < cells) ::_exit(4);
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(caller, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) ::_exit(5);
  ::_exit(info.tcpi_rcv_mss <= 1024 ? 0 : 6);
}

TEST(DoorOutput, AFullScreenGoesOverTcpInPiecesAReadersWindowReopensFor) {
  EXPECT_EXIT(full_screen_over_tcp(), testing::ExitedWithCode(0), "");
}

}  // namespace
