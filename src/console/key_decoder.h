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
#include <vector>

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

  // A door asks the caller's terminal where its cursor is (`ESC [ 6 n`); the
  // answer, `ESC [ row ; column R`, is no key. With this on, every such
  // report (any numbers, one or both missing) is kept here instead of
  // typed; off, `ESC [ 1 ; 2 R` stays xterm's Shift+F3, as a Unix terminal
  // sends it. At most MAX_REPORTS wait; more are dropped.
  struct CursorReport {
    int row, column;  // -1 where the number is missing
  };
  static constexpr std::size_t MAX_REPORTS = 8;
  void set_cursor_reports(bool on) { cursor_reports_ = on; }
  // The oldest report not taken yet; false when none waits.
  bool take_cursor_report(CursorReport& report);

 private:
  void decode(KeyQueue& out, bool settle);
  std::string pending_;           // the start of a key whose rest has not come yet
  std::uint64_t last_byte_ms_ = 0;
  unsigned esc_wait_ms_ = DEFAULT_ESC_WAIT_MS;
  bool skipping_ = false;         // inside an over-long sequence, dropping up to its end
  Text text_ = Text::Utf8;
  bool cursor_reports_ = false;
  std::vector<CursorReport> reports_;  // oldest first
};

// The Esc wait an ESCDELAY value asks for, in milliseconds as ncurses takes
// it: a number is kept within the decoder's bounds; no value or anything
// else gives the default.
unsigned esc_wait_from_env(const char* value);
