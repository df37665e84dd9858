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
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (missing_ > 0 && (b & 0xC0) == 0x80) {
      glyph_ = glyph_ << 6 | (b & 0x3F);
      if (--missing_ == 0) {
        const int code = unicode_to_cp437(glyph_);
        if (code >= 0) out += static_cast<char>(code);
      }
      continue;
    }
    missing_ = 0;  // a character cut short is dropped
    if (b < 0x80) {
      out += ch;
    } else if ((b & 0xE0) == 0xC0) {
      glyph_ = b & 0x1F, missing_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      glyph_ = b & 0x0F, missing_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      glyph_ = b & 0x07, missing_ = 3;
    }
  }
  return out;
}
