// What a caller and a board hand the door: telnet bytes from the caller, the
// drop file's text from the board.
//
// Telnet: the same bytes give the same typed keys and the same answers
// however the reads split them, and what we answer is telnet commands only;
// the same bytes sent inside a subnegotiation (of an option other than the
// window size, whose four bytes are read) are never typed.
// Drop file: either a drop or a reason, and the reason is one line of
// printable ASCII. A drop's handle is a descriptor or -1, standard I/O; a
// reason names a handle to tell the caller on only when it is one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "door/telnet_session.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

struct Heard {
  std::string typed, answers;
};

Heard hear(std::string_view bytes, std::size_t piece) {
  TelnetSession t;
  std::string opening;
  t.start(opening);
  Heard h;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    for (std::size_t used = 0; used < part.size();) used += t.receive(part.substr(used), h.typed, h.answers);
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 7 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Heard whole = hear(bytes, bytes.size() + 1);
  const Heard split = hear(bytes, piece);
  check(whole.typed == split.typed);
  check(whole.answers == split.answers);
  check(whole.answers.empty() || static_cast<unsigned char>(whole.answers[0]) == 0xFF);
  check(whole.typed.size() <= bytes.size());

  std::string inside = std::string("\xFF\xFA", 2) + static_cast<char>(data[0] == 31 ? 24 : data[0]);
  for (char c : bytes) {
    inside += c;
    if (c == '\xFF') inside += c;
  }
  inside += "\xFF\xF0k";
  check(hear(inside, piece).typed == "k");

  const DropFileResult r = parse_drop_file(bytes);
  check(r.drop.has_value() != !r.error.empty());
  for (char c : r.error) check(c >= 0x20 && c < 0x7F);
  if (r.drop) check(r.drop->handle >= -1 && r.drop->minutes_left >= 0 && r.drop->emulation >= 0);
  check(r.drop ? r.telnet_handle == -1 : r.telnet_handle >= -1);
  return 0;
}
