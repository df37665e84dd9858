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
        } else if (b == '\a' || b == '\b' || b == '\t' || b == '\n' || b == '\r') {
          out += ch;  // the controls a BBS terminal acts on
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
