#include "console/run_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/cp437.h"
#include "console/refused_codes.h"

namespace {

// The word for each ending in the log.
std::string_view end_word(RunEnd end) {
  switch (end) {
    case RunEnd::HangUp: return "hung up";
    case RunEnd::HangUpSignal: return "SIGHUP";
    case RunEnd::Terminated: return "SIGTERM";
    case RunEnd::WindowClosed: return "window closed";
    case RunEnd::TimeLimit: return "time limit";
    case RunEnd::IdleLimit: return "idle limit";
  }
  return "ended";
}

// One write on a file opened to append, so lines of callers on other nodes
// never interleave with it.
bool write_whole(int fd, std::string_view line) {
  ssize_t n;
  do n = ::write(fd, line.data(), line.size());
  while (n < 0 && errno == EINTR);
  if (n >= 0 && static_cast<std::size_t>(n) < line.size()) errno = ENOSPC;
  return n >= 0 && static_cast<std::size_t>(n) == line.size();
}

}  // namespace

std::string one_line_text(std::string_view cp437) {
  std::string clean(cp437);
  for (char& c : clean)
    if (code_refused(CodeUse::OneLine, static_cast<std::uint8_t>(c))) c = '?';
  return cp437_to_utf8(clean);
}

RunRules RunRules::door(BoardCaller caller) {
  RunRules rules(Mode::Door);
  rules.caller_ = std::move(caller);
  return rules;
}

int RunRules::status_without_save(RunEnd end) {
  return end == RunEnd::Terminated ? TERMINATED_STATUS : HANG_UP_STATUS;
}

std::string RunRules::not_saved(RunEnd end) { return std::string(end_word(end)) + " before Esc, nothing saved"; }

std::string RunRules::saved_at(RunEnd end) {
  return ", " + std::string(end_word(end)) + (saves_without_esc(end) ? "" : " after Esc");
}

std::string door_log_line(const char* when, const BoardCaller& caller, std::string_view what) {
  std::string line = when;
  line += caller.node > 0 ? "  node " + std::to_string(caller.node) : std::string("  node -");
  line += "  \"" + one_line_text(caller.handle) + "\" \"" + one_line_text(caller.real_name) + "\"  ";
  line += what;
  line += '\n';
  return line;
}

bool append_line_whole(const char* path, std::string_view line) {
  // A log nobody has started yet is created with the line in it, or not at
  // all: a full disk must not leave an empty one behind.
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat before {};
  const bool sized = !created && ::fstat(fd, &before) == 0;
  if (write_whole(fd, line)) return ::close(fd) == 0 || errno == EINTR;
  const int error = errno;
  struct stat after {};
  if (created) {
    ::unlink(path);
  } else if (sized && ::fstat(fd, &after) == 0 && after.st_size > before.st_size &&
             after.st_size < before.st_size + static_cast<off_t>(line.size())) {
    // Part of the line landed, and nothing after it: taken back.
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
  }
  ::close(fd);
  errno = error;
  return false;
}

void RunRules::log(std::string_view what) const {
  if (mode_ != Mode::Door) return;
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  if (!append_line_whole(DOOR_LOG, door_log_line(when, caller_, what)))
    std::fprintf(stderr, "ZARVFORM: cannot add to %s: %s\n", DOOR_LOG, std::strerror(errno));
}
