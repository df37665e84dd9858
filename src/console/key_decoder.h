// Turns the bytes a terminal sends for keys into PC key codes: an ordinary
// key gives its CP437 code, an extended key 0 followed by its scan code.
// The sequences it knows are rows of tables in key_decoder.cpp (xterm, VTE,
// konsole, rxvt, the Linux console, tmux/screen, Windows Terminal, and the
// BBS terminals SyncTERM, NetRunner and PuTTY); any byte source -- a
// terminal, a telnet connection -- feeds the same decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/key_queue.h"

class KeyDecoder {
 public:
  // A lone Esc, or the start of a sequence that stops coming, is settled
  // once no byte has followed for this long: long enough for a key's
  // sequence split by a slow link, short enough not to feel like a lag.
  static constexpr unsigned DEFAULT_ESC_WAIT_MS = 100;
  static constexpr unsigned MIN_ESC_WAIT_MS = 10;
  static constexpr unsigned MAX_ESC_WAIT_MS = 5000;
  // Longest sequence taken, Esc to final byte; a longer one is dropped whole.
  static constexpr std::size_t MAX_SEQUENCE = 64;

  // Settles first what had waited its full time before these bytes came.
  void feed(std::string_view bytes, std::uint64_t now_ms, KeyQueue& out);
  // Settles what is pending if it has waited long enough.
  void expire(std::uint64_t now_ms, KeyQueue& out);
  // Milliseconds until expire() would settle something; -1 when nothing waits.
  int ms_until_expiry(std::uint64_t now_ms) const;
  // Settles what is pending at once, as if its wait were over: the run is
  // ending, and a lone Esc typed last must count.
  void settle(KeyQueue& out);

  unsigned esc_wait_ms() const { return esc_wait_ms_; }
  void set_esc_wait_ms(unsigned ms) { esc_wait_ms_ = ms; }

  // What the bytes are: UTF-8, as a Unix terminal types, or CP437 codes, as
  // a BBS terminal types them, where NUL and a scan code are that extended
  // key, as a PC sends it (SyncTERM's DoorWay keys: F1 is NUL 0x3B).
  enum class Text : std::uint8_t { Utf8, Cp437 };
  void set_text(Text text) { text_ = text; }

 private:
  void decode(KeyQueue& out, bool settle);
  std::string pending_;           // the start of a key whose rest has not come yet
  std::uint64_t last_byte_ms_ = 0;
  unsigned esc_wait_ms_ = DEFAULT_ESC_WAIT_MS;
  bool skipping_ = false;         // inside an over-long sequence, dropping up to its end
  Text text_ = Text::Utf8;
};

// The Esc wait an ESCDELAY value asks for, in milliseconds as ncurses takes
// it: a number is kept within the decoder's bounds; no value or anything
// else gives the default.
unsigned esc_wait_from_env(const char* value);
