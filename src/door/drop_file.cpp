#include "door/drop_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The lines the door reads, 1-based, as the format numbers them.
constexpr int LINE_COMM_TYPE = 1;
constexpr int LINE_HANDLE = 2;
constexpr int LINE_REAL_NAME = 6;
constexpr int LINE_ALIAS = 7;
constexpr int LINE_MINUTES = 9;
constexpr int LINE_EMULATION = 10;
constexpr int LINE_NODE = 11;

// Bigger than any drop file; a board never writes this much.
constexpr std::size_t MAX_DROP_FILE_BYTES = 64 * 1024;

// The last line the door must have: the node on line 11 is left out by
// some boards.
constexpr int LAST_NEEDED_LINE = LINE_EMULATION;

std::vector<std::string_view> split_lines(std::string_view text) {
  // An editor on Windows may have put a byte-order mark in front.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < LINE_NODE) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A line as it may go into a message on standard error: no more of it than
// a message needs, and every byte but printable ASCII (a stray CR, an Esc,
// CP437's upper half, which the terminal would take for UTF-8 or worse) as
// \xNN, the backslash too, so that the message says which bytes are there.
std::string printable(std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  for (const char c : s.substr(0, 40)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
      continue;
    }
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  }
  return out;
}

struct Reader {
  const std::vector<std::string_view>& lines;
  std::string error;

  // A whole decimal number of at least `least` on line `n`.
  int number(int n, const char* what, int least = 0) {
    if (!error.empty()) return 0;
    const std::string_view s = trimmed(lines[n - 1]);
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || value < least) {
      error = "line " + std::to_string(n) + " (" + what + ") is not a number: \"" + printable(s) + "\"";
      return 0;
    }
    return value;
  }
};

}  // namespace

DropFileResult parse_drop_file(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  if (lines.size() < LAST_NEEDED_LINE)
    return {std::nullopt, "it has " + std::to_string(lines.size()) + " lines, a DOOR32.SYS has at least " +
                              std::to_string(LAST_NEEDED_LINE)};
  Reader r{lines, {}};
  DropFile d;
  const int comm = r.number(LINE_COMM_TYPE, "comm type");
  // -1: no descriptor, the caller is on the door's standard input and output.
  d.handle = r.number(LINE_HANDLE, "comm handle", -1);
  const int reachable = r.error.empty() && comm == static_cast<int>(CommType::Telnet) ? d.handle : -1;
  d.minutes_left = r.number(LINE_MINUTES, "minutes left");
  d.emulation = r.number(LINE_EMULATION, "emulation");
  // A blank or missing node line: the node is not known.
  if (lines.size() >= LINE_NODE && !trimmed(lines[LINE_NODE - 1]).empty()) d.node = r.number(LINE_NODE, "node");
  if (!r.error.empty()) return {std::nullopt, r.error, reachable};
  if (comm > 2) return {std::nullopt, "line 1: unknown comm type " + std::to_string(comm)};
  d.comm_type = static_cast<CommType>(comm);
  d.real_name = std::string(trimmed(lines[LINE_REAL_NAME - 1]));
  d.alias = std::string(trimmed(lines[LINE_ALIAS - 1]));
  return {d, {}};
}

DropFileResult read_drop_file(const std::string& path) {
  // Only a regular file is opened: opening a FIFO would wait for a writer,
  // a device could do anything. O_NONBLOCK in case it was swapped since.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {std::nullopt, "cannot open it: " + std::string(std::strerror(errno))};
  if (!S_ISREG(st.st_mode)) return {std::nullopt, "it is not a file"};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {std::nullopt, "cannot open it: " + std::string(std::strerror(errno))};
  // One byte more than the most we take, to tell a file that is too large.
  std::string text(MAX_DROP_FILE_BYTES + 1, '\0');
  std::size_t got = 0;
  std::string error;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) error = "it is not a file";
  while (error.empty() && got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = "cannot read it: " + std::string(std::strerror(errno));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!error.empty()) return {std::nullopt, error};
  if (got > MAX_DROP_FILE_BYTES) return {std::nullopt, "it is too large (over 64 KiB); a DOOR32.SYS is a few lines"};
  text.resize(got);
  return parse_drop_file(text);
}
