// What a BBS terminal receives (raw CP437 glyphs among ANSI escape
// sequences) turned into what libvterm reads: the same sequences, each glyph
// in UTF-8. Keeps its place across calls, as the bytes come in pieces.
#pragma once

#include <string>
#include <string_view>

class Cp437Stream {
 public:
  std::string decode(std::string_view bytes);

 private:
  enum class State { Text, Escape, Csi, Osc, OscEscape } state_ = State::Text;
};
