// The door's output on a board's pipe (--stdio): what the pipe has room
// for goes, the rest waits, and nothing waits in a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/key_queue.h"
#include "console/screen_model.h"
#include "door/door_backend.h"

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

}  // namespace
