/*
 * Translates between a BBS terminal's CP437 bytes and UTF-8, one class for each direction. Output
 * runs through a small state machine that copies escape sequences unchanged and converts only the
 * text between them; typed keys are decoded and mapped back. Both keep their state between calls,
 * so each stream needs its own object and its bytes in order.
 */
#include "support/cp437_stream.h"

#include "console/cp437.h"

std::string Cp437Stream::decode(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Text:
        if (b == 0x1B) {
          state_ = State::Escape;
          out += ch;
        } else if (b == '\a' || b == '\b' || b == '\t' || b == '\n' || b == '\v' || b == '\r') {
          out += ch;  // the controls a BBS terminal acts on
        } else if (b == '\f') {
          out += "\x1b[2J\x1b[H";  // as SyncTERM takes it
        } else if (b != 0) {
          append_utf8(out, cp437_to_unicode(b));
        }
        break;
      case State::Escape:
        out += ch;
        state_ = b == '[' ? State::Csi : b == ']' ? State::Osc : State::Text;
        break;
      case State::Csi:
        out += ch;
        // A byte from 0x40 to 0x7E ends the sequence: in ESC [ 1 ; 3 1 m that is the m.
        if (b >= 0x40 && b <= 0x7E) state_ = State::Text;
        break;
      case State::Osc:
        out += ch;
        if (b == '\a') state_ = State::Text;
        if (b == 0x1B) state_ = State::OscEscape;
        break;
      case State::OscEscape:
        out += ch;
        state_ = State::Text;
        break;
    }
  }
  return out;
}

std::string Cp437Keys::encode(std::string_view bytes) {
  std::string out;
  cut_.append(bytes);
  std::string_view rest = cut_;
  while (!rest.empty()) {
    char32_t glyph = 0;
    std::size_t length = 1;
    const Utf8Read r = read_utf8(rest, glyph, length);
    // What is left stays in cut_ and is joined to the next call's bytes.
    if (r == Utf8Read::Incomplete) break;
    if (r == Utf8Read::Complete) {
      const int code = unicode_to_cp437(glyph);
      if (code >= 0) out += static_cast<char>(code);
    }
    // An invalid byte, or a character cut short, is dropped.
    rest.remove_prefix(r == Utf8Read::Complete ? length : 1);
  }
  cut_ = std::string(rest);
  return out;
}
