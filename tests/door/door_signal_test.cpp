// Signals that reach the door while it writes the .DIS: a child process runs
// the real door backend on one end of a socket pair and the real text file,
// and the signal comes in the middle of the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appfile/text_file.h"
#include "console/console.h"
#include "console/signal_exit.h"
#include "door/door_backend.h"
#include "form/form_state.h"
#include "support/half_written_file.h"
#include "support/scratch_dir.h"

namespace {

struct Case {
  const char* what;
  int sig;
  bool ignored;        // whoever started the door set the signal to be ignored
  bool ends_by_signal; // else the write goes on, the signal only noted for the run's rules
  int then = 0;        // a second signal right after it
};

const Case CASES[] = {
    {"SIGINT mid-write", SIGINT, false, true},
    {"SIGQUIT mid-write", SIGQUIT, false, true},
    // The board's carrier loss and its request to end: noted, the file
    // written whole; whether the answers are kept is the run's rules' to say.
    {"SIGTERM mid-write", SIGTERM, false, false},
    {"SIGHUP mid-write", SIGHUP, false, false},
    {"SIGHUP ignored by the board", SIGHUP, true, false},
    // A board sends SIGTERM when the door is slow to leave after the
    // carrier's SIGHUP: the first is the ending that is noted.
    {"SIGHUP, then SIGTERM", SIGHUP, false, false, SIGTERM},
};

// Exit codes of the child for the steps that went wrong.
constexpr int NOT_CLOSED = 93;
constexpr int NOT_NOTED = 94;

TEST(DoorSignals, ASignalMidWriteLeavesNoTemporaryFileAndAnEndingSignalIsOnlyNoted) {
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    int line[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(line[1]);
      // As the board left it: a shell's background job inherits SIGINT and
      // SIGQUIT ignored, which the door rightly keeps.
      ::signal(c.sig, c.ignored ? SIG_IGN : SIG_DFL);
      DoorBackend door(line[0], line[0], true);
      door.start();
      TextFile file;
      write_half_of_an_application(file);
      ::raise(c.sig);
      if (c.then) ::raise(c.then);
      if (!text_file_close(file)) ::_exit(NOT_CLOSED);
      if (signal_exit_pending() != (c.ignored ? 0 : c.sig)) ::_exit(NOT_NOTED);
      door.end_process(0);
    }
    ::close(line[0]);
    std::string wire;
    char buffer[4096];
    for (ssize_t n; (n = ::read(line[1], buffer, sizeof buffer)) > 0;) wire.append(buffer, static_cast<std::size_t>(n));
    ::close(line[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::vector<DirEntry> after = snapshot();
    if (c.ends_by_signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), c.sig);
      EXPECT_TRUE(after.empty()) << describe(after);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0);
      ASSERT_EQ(after.size(), 1u) << describe(after);
      EXPECT_EQ(after[0].name, "Dark_Sta.DIS");
      EXPECT_EQ(after[0].content, std::string(300, 'a'));
    }
    // The door's set-up turned autowrap off; only a door still talking to
    // its caller turns it back on at the end.
    ASSERT_NE(wire.find("\x1b[?7l"), std::string::npos);
    EXPECT_EQ(wire.find("\x1b[?7h") != std::string::npos, !c.ends_by_signal);
  }
}

// The board's SIGHUP right behind the caller's last keys, before the door
// has read them: what the caller sent is read at the ending, so an Esc in
// it keeps the answers (the keys before it come first).
TEST(DoorSignals, KeysTheCallerSentBeforeTheBoardsSignalAreReadAtTheEnding) {
  constexpr int WRONG_KEYS = 95;
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DoorBackend door(line[0], line[0], false);
    door.start();
    console_attach(&door);
    if (::write(line[1], "ab\x1b", 3) != 3) ::_exit(WRONG_KEYS);
    ::raise(SIGHUP);
    std::string read;
    while (key_pressed() && read.size() < 3) read += static_cast<char>(read_key());
    ::_exit(read == "ab\x1b" ? 0 : WRONG_KEYS);
  }
  ::close(line[0]);
  ::close(line[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "129: ended as if no Esc had come; 95: other keys";
}

}  // namespace
