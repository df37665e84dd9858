// Turns the bytes a terminal sends for keys into PC key codes: an ordinary
// key gives its CP437 code, an extended key 0 followed by its scan code.
// Knows the sequences of xterm, VTE, konsole, rxvt, the Linux console,
// tmux/screen and Windows Terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Typed-ahead key codes, oldest first. Fixed size: a full queue drops new
// keys whole (an extended key's two codes go in together or not at all).
class KeyQueue {
 public:
  static constexpr std::size_t CAPACITY = 1024;
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::uint8_t pop();
  bool push(std::uint8_t code);
  bool push_extended(std::uint8_t scan_code);
  void clear() { head_ = count_ = 0; }

 private:
  std::array<std::uint8_t, CAPACITY> codes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

class KeyDecoder {
 public:
  // A lone Esc, or the start of a sequence that stops coming, is settled
  // once no byte has followed for this long.
  static constexpr unsigned ESC_WAIT_MS = 40;

  void feed(std::string_view bytes, std::uint64_t now_ms, KeyQueue& out);
  // Settles what is pending if it has waited long enough.
  void expire(std::uint64_t now_ms, KeyQueue& out);
  // Milliseconds until expire() would settle something; -1 when nothing waits.
  int ms_until_expiry(std::uint64_t now_ms) const;
  void reset() { pending_.clear(); }

 private:
  // Decodes from the front of pending_; returns false when it needs more bytes.
  bool decode_one(KeyQueue& out, bool settle);
  std::string pending_;
  std::uint64_t last_byte_ms_ = 0;
  bool alt_ = false;  // decoding the sequence after an Alt prefix (Esc)
};
