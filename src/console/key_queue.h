// The keys typed ahead, as PC key codes: what every backend fills (from
// terminal bytes through the key decoder, or straight from a window's key
// events) and read_key takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Typed-ahead key codes, oldest first. Fixed size: a full queue drops new
// keys whole (an extended key's two codes go in together or not at all),
// except Esc, for which room beyond CAPACITY is kept.
class KeyQueue {
 public:
  static constexpr std::size_t CAPACITY = 1024;
  static constexpr std::size_t ESC_ROOM = 16;
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::uint8_t pop();
  bool push(std::uint8_t code);
  bool push_extended(std::uint8_t scan_code);
  void clear() { head_ = count_ = 0; }
  // Whether an Esc waits (a key of its own, not an extended key's scan
  // code); if so, the keys after the first one are dropped.
  bool keep_through_esc();

 private:
  static constexpr std::size_t SLOTS = CAPACITY + ESC_ROOM;
  bool put(std::uint8_t code, std::size_t limit);
  std::array<std::uint8_t, SLOTS> codes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};
