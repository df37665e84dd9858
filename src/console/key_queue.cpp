#include "console/key_queue.h"

std::uint8_t KeyQueue::pop() {
  if (count_ == 0) return 0;
  const std::uint8_t code = codes_[head_];
  head_ = (head_ + 1) % SLOTS;
  --count_;
  return code;
}

bool KeyQueue::put(std::uint8_t code, std::size_t limit) {
  if (count_ >= limit) return false;
  codes_[(head_ + count_) % SLOTS] = code;
  ++count_;
  return true;
}

// Esc may go into the room kept for it, so a paste that fills the queue
// never swallows the Esc that ends the form after it.
bool KeyQueue::push(std::uint8_t code) { return put(code, code == 27 ? SLOTS : CAPACITY); }

bool KeyQueue::push_extended(std::uint8_t scan_code) {
  if (count_ + 2 > CAPACITY) return false;
  put(0, CAPACITY);
  put(scan_code, CAPACITY);
  return true;
}

bool KeyQueue::keep_through_esc() {
  for (std::size_t i = 0; i < count_; ++i) {
    const std::uint8_t code = codes_[(head_ + i) % SLOTS];
    if (code == 0) {
      ++i;  // the scan code that goes with it
    } else if (code == 27) {
      count_ = i + 1;
      return true;
    }
  }
  return false;
}
