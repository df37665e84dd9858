// What a BBS terminal receives (raw CP437 glyphs among ANSI escape
// sequences) turned into what libvterm reads: the same sequences, each glyph
// in UTF-8, the controls SyncTERM acts on as it does (FF clears the screen).
// Keeps its place across calls, as the bytes come in pieces.
#pragma once

#include <string>
#include <string_view>

class Cp437Stream {
 public:
  std::string decode(std::string_view bytes);

 private:
  enum class State { Text, Escape, Csi, Osc, OscEscape } state_ = State::Text;
};

// What a UTF-8 keyboard types turned into what a BBS terminal sends: each
// character as its CP437 code, those CP437 lacks and broken bytes dropped.
// Keeps a character cut between calls.
class Cp437Keys {
 public:
  std::string encode(std::string_view bytes);

 private:
  std::string cut_;  // a character's start, its rest still to come
};
